// DOS names of host directory entries: the 8.3 form a name has of its own,
// the numbered aliases given to the others, and the 8+3 layout in which
// names and wildcard patterns are compared.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ascii/ascii.h"

namespace dos::detail {

using ascii::upper;

// A DOS name: at most 8 + 1 + 3 characters, upper case.
struct DosName {
    char text[13] = {};
    uint8_t len = 0;
    std::string_view view() const { return {text, len}; }
    bool empty() const { return len == 0; }
};

// Whether c may stand in an 8.3 name (after upper-casing).
bool name_char(char c);

// The name's own 8.3 form: true when the name, upper-cased, is a valid 8.3
// name (a base of 1-8 and an optional extension of 1-3 allowed characters
// after a single dot).
bool own_form(std::string_view name, DosName& out);

// One entry of a host directory as the DOS view keeps it.
struct DirEntry {
    // The host's name. Its owner (the directory's table) keeps it followed
    // by a NUL, so that real.data() can be handed to the host as it is.
    std::string_view real;
    DosName dos;            // empty when no alias can be formed
    unsigned char type;     // DT_* of the host entry
    bool contested = false; // another real name folds to this entry's own form
    bool gone = false;      // removed by this program since the table was read
    uint64_t ino = 0;       // the inode the directory lists; 0 when not known
};

// Gives every entry its DOS name. The entries are sorted by real name
// (byte-wise); a name with an own form keeps it unless a smaller real name
// took that form first; every other entry, in the same order, receives the
// alias with the smallest free number of its stem.
void assign_names(std::vector<DirEntry>& entries);

// A name or a pattern laid out as 8 name and 3 extension positions, blank
// padded; the extension is what follows the last dot. In a pattern '*' fills
// the rest of its part with '?'. "." and ".." keep their dots in the name
// part, as DOS directory entries do.
struct Layout {
    char pos[11];
};
Layout layout(std::string_view name);
// DOS wildcard rule: '?' accepts any character, the blank padding included.
bool matches(const Layout& pattern, const Layout& name);

}  // namespace dos::detail
