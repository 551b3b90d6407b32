// Where the help file is looked for: beside the program.
#pragma once

#include <cstddef>

namespace dalk {

// Writes into name (size bytes) the program's directory, with its trailing
// backslash, followed by "DALK.HLP". A program path without a backslash has
// no directory part, and the name alone is written (the current directory).
// False, with name empty, when the program's path is 128 characters or
// longer, or the help file's path does not fit in name.
bool help_file_path(const char* program, char* name, size_t size);

}  // namespace dalk
