// What the terminal can show, from its terminfo entry and the environment.
#pragma once

#include "term/ansi_writer.h"

namespace term {

// No colours when NO_COLOR is set and not empty, or when the terminfo entry
// of TERM has no colour count (vt100, vt220, xterm-mono, dumb); else 16,
// also where terminfo counts 8 (xterm, screen, linux all show SGR 90-97).
// A terminal that terminfo does not know is taken to have colours, as every
// current emulator has.
Colours terminal_colours(int fd);

}  // namespace term
