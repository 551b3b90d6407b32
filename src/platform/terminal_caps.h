// What the terminal can show, from its terminfo entry and the environment.
#pragma once

#include "platform/ansi_writer.h"

namespace term {

// No colours when NO_COLOR is set and not empty, or when the terminfo entry
// of TERM has no colour count (vt100, vt220, xterm-mono, dumb); 8 colours
// when it counts fewer than 16; else 16. A terminal that terminfo does not
// know is taken to have 16 colours, as every current emulator has.
Colours terminal_colours(int fd);

}  // namespace term
