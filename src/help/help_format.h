// The layout of the help file "DALK.HLP", shared by its reader and by the
// compiler that builds it from its source (tools/helpc).
//
// The file is read as bytes: an index line beginning with "*I", then index
// records of RECORD_SIZE bytes (number, name, text position; a record
// whose position is -1 ends the index), then the category texts: lines of at
// most LINE_LIMIT bytes, pages ended by "*P" lines, each category by an
// "*E" line.
#pragma once

#include <cstdint>

#include "ascii/ascii.h"

namespace dalk::help_format {

constexpr int LINE_LIMIT = 79;      // bytes of one line read, its CR LF included
constexpr int RECORD_SIZE = 36;   // one index record
constexpr int NUMBER_AT = 0;      // signed 16-bit, little-endian
constexpr int NAME_AT = 2;        // zero-terminated within NAME_SIZE bytes
constexpr int NAME_SIZE = 30;
constexpr int NAME_LIMIT = NAME_SIZE - 1;
constexpr int POSITION_AT = 32;   // signed 32-bit, little-endian
constexpr int32_t END_OF_INDEX = -1;
constexpr int LINKS_MAX = 30;     // links on one page

// A page shows whole in the help window when it has at most this many lines
// of at most this many characters (the interior is one larger each way: a
// line end written in the last row, or a character in the last column,
// already moves the cursor on).
constexpr int PAGE_LINES = 14;
constexpr int PAGE_COLUMNS = 67;

constexpr char ESCAPE = 27;
constexpr char LINK_MARK = '^';

// The commands that may follow ESC, and how many bytes each takes after it.
constexpr int command_arguments(char command) {
    switch (command) {
    case '+': case '-': case 'I': case 'L': case 'X': return 0;
    case 'A': case 'B': case 'F': case 'C': case 'R': case 'E': return 1;
    case 'D': return 2;
    default: return -1;  // not a command
    }
}

// Whether a line read is a page break ("*P") or an end line ("*E"), the
// letter in either case.
inline bool is_marker(const char* line, char letter) {
    return line[0] == '*' && ascii::upper(line[1]) == letter;
}

}  // namespace dalk::help_format
