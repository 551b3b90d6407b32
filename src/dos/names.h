// DOS names of host directory entries: the 8.3 form a name has of its own,
// the numbered aliases given to the others, and the 8+3 layout in which
// names and wildcard patterns are compared.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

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

// A DOS name as a directory's table keeps it: its characters padded with
// NULs to 12, so that comparing the 12 bytes orders names as their texts
// do (no DOS name holds a NUL).
struct KeptDosName {
    char text[12] = {};

    KeptDosName() = default;
    KeptDosName(const DosName& name) { std::memcpy(text, name.text, name.len); }
    size_t size() const { return strnlen(text, sizeof text); }
    std::string_view view() const { return {text, size()}; }
    bool empty() const { return text[0] == 0; }
    operator DosName() const {
        DosName out;
        out.len = uint8_t(size());
        std::memcpy(out.text, text, out.len);
        return out;
    }
    friend bool operator<(const KeptDosName& a, const KeptDosName& b) {
        return std::memcmp(a.text, b.text, sizeof a.text) < 0;
    }
    friend bool operator==(const KeptDosName& a, const KeptDosName& b) {
        return std::memcmp(a.text, b.text, sizeof a.text) == 0;
    }
};

// The host's name of an entry. Its owner (the directory's table) keeps it
// followed by a NUL, so that data() can be handed to the host as it is.
// Held as bytes, like the entry's other fields, so that a table's entries
// lie side by side without padding.
class RealName {
public:
    RealName() = default;
    RealName(const char* kept) { std::memcpy(bytes_, &kept, sizeof kept); }
    const char* data() const {
        const char* p;
        std::memcpy(&p, bytes_, sizeof p);
        return p;
    }
    std::string_view view() const { return data(); }
    operator std::string_view() const { return view(); }
    char operator[](size_t i) const { return data()[i]; }
    friend bool operator==(const RealName& a, std::string_view b) { return a.view() == b; }

private:
    char bytes_[sizeof(const char*)] = {};
};

// An inode number held as bytes (see RealName).
class KeptIno {
public:
    KeptIno(uint64_t ino = 0) { std::memcpy(bytes_, &ino, sizeof ino); }
    operator uint64_t() const {
        uint64_t ino;
        std::memcpy(&ino, bytes_, sizeof ino);
        return ino;
    }

private:
    char bytes_[sizeof(uint64_t)];
};

// One entry of a host directory as the DOS view keeps it: 29 bytes.
struct DirEntry {
    DirEntry(RealName name = {}, KeptDosName form = {}, uint8_t dt = 0, uint64_t listed_ino = 0)
        : real(name), dos(form), type(dt & 0xF), ino(listed_ino) {}

    RealName real;
    KeptDosName dos;            // empty when no alias can be formed
    uint8_t type : 4 = 0;       // DT_* of the host entry
    uint8_t contested : 1 = 0;  // another real name folds to this entry's own form
    uint8_t gone : 1 = 0;       // removed by this program since the table was read
    KeptIno ino;                // the inode the directory lists; 0 when not known
};

// Gives every entry its DOS name. The entries are sorted by real name
// (byte-wise); a name with an own form keeps it unless a smaller real name
// took that form first; every other entry, in the same order, receives the
// alias with the smallest free number of its stem.
void assign_names(std::span<DirEntry> entries);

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
