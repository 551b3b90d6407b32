// Where the help file is looked for: beside the program, then where an
// installed program has it (share/dalk beside the program's directory).
#pragma once

#include <cstddef>

namespace dalk {

// Writes into name (size bytes) the program's directory, with its trailing
// backslash, followed by "DALK.HLP". A program path without a backslash has
// no directory part, and the name alone is written (the current directory).
// False, with name empty, when the program's path is 128 characters or
// longer, or the help file's path does not fit in name.
bool help_file_path(const char* program, char* name, size_t size);

// The same for an installed program: the parent of the program's
// directory, then "SHARE\DALK\DALK.HLP" (C:\USR\BIN\DALK gives
// C:\USR\SHARE\DALK\DALK.HLP). The root is its own parent, as on the host;
// a program path without a backslash gives "..\SHARE\DALK\DALK.HLP". False,
// with name empty, as for help_file_path.
bool installed_help_file_path(const char* program, char* name, size_t size);

}  // namespace dalk
