// The help facility: the help file beside the program, shown on the help key.
#pragma once

#include <cstdint>

#include "kit/key_codes.h"

namespace dalk {

extern char HLPNAME[128];

// Builds HLPNAME from the program's own directory: the help file beside the
// program, or else an installed program's in share\DALK beside the
// program's directory (help_file_path.h); warns in the message box with
// "Unable to open help file" when neither can be opened, HLPNAME then naming
// the place beside the program. A program path without a backslash gives
// "DALK.HLP" alone (the current directory); one that cannot be had, or that
// is too long for the help file's path to fit in HLPNAME, leaves HLPNAME
// empty, so that the warning follows and F1 reports the help file as not
// found.
void find_help_file();

// Forgets the help file and its registration, unbinding its key (tests).
void reset_help();

}  // namespace dalk

namespace kit {

// Registers help: binds the help key so that reading it from the keyboard
// shows help, turns the file name to upper case in place, keeps the four
// attributes (mapped) and the hook called just after the help window opens.
// A null file name removes the registration and unbinds the key.
void WHELPDEF(char* file, KeyCode key, int wattr, int tattr, int lattr, int hattr,
              void (*open_hook)());
// Sets the help window's rectangle, border style and whether it has a title
// (until it is called: rows 3 to 21, columns 8 to 71, single line, title).
void WHELPWIN(int srow, int scol, int erow, int ecol, int btype, int title);

}  // namespace kit
