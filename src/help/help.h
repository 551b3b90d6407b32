// The help facility: the help file beside the program, shown on F1.
#pragma once

#include <cstdint>

namespace dalk {

extern char HLPNAME[128];

// Builds HLPNAME from the program's own directory; warns in the message box
// when the file cannot be opened.
void find_help_file();

// Finds the help file and registers it with the kit under F1, with the help
// window and the first category.
void register_help();

}  // namespace dalk
