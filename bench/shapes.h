// The trees the whole program is measured on, each shaped like trees users
// have: today's generated tree of 8.3 names, a copy of the system's C
// headers and documentation beside a source tree of lower-case long names,
// the text files of /usr/share and of a real source tree (Python's library),
// long directory names 1, 8 and 17 levels deep, one wide directory, many
// tiny files, two huge files, and a file with the literal on every line.
//
// Every file of a shape is a text file DALK takes (none has a byte 01 to 08
// in its first line, none is hidden or a link), so that DALK with "*.*",
// grep -r, rg and sed see the same files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct Shape {
    const char* name;  // also the top directory's real name: an exact 8.3 name
    const char* what;  // one line for the report
    bool generated;    // every count is known: DALK's must equal grep's
};

const std::vector<Shape>& shapes();

struct Built {
    size_t files = 0, bytes = 0;
};

// Builds the shape's tree in the directory of that name under the current
// directory. scale multiplies the number of files or their size (1: the
// sizes told in the report).
Built build(const Shape& shape, double scale, const char* literal);

}  // namespace bench
