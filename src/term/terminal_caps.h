// What the terminal can show, from its terminfo entry, the environment and
// the locale.
#pragma once

#include <string>

#include "term/ansi_writer.h"

namespace term {

struct TerminalCaps {
    Colours colours = Colours::SIXTEEN;
    Glyphs glyphs;
    CursorShapes shapes;
    std::string shape_reset;  // the terminal's own cursor shape again
    std::string start;        // sent once raw mode begins (enacs)
};

// Colours: none when NO_COLOR is set and not empty, or when the terminfo
// entry of TERM has no colour count (vt100, vt220, xterm-mono, dumb); else
// 16, also where terminfo counts 8 (xterm, screen, linux all show SGR
// 90-97).
// Glyphs: UTF-8 when the locale's character set is UTF-8; otherwise the
// entry's acsc, smacs and rmacs, and Latin-1 where the locale's set is
// ISO 8859-1.
// Cursor shapes: the entry's Ss and Se where it has them; on the Linux
// console its own ESC [ ? n c; none on a terminal that has neither (vt100).
// A terminal that terminfo does not know is taken to be a current emulator:
// colours, xterm's shapes, no line-drawing set.
TerminalCaps terminal_caps(int fd);

}  // namespace term
