// What the terminal can show, from its terminfo entry, the environment and
// the locale.
#pragma once

#include <string>

#include "term/ansi_writer.h"

namespace term {

struct TerminalCaps {
    bool addressable = true;  // the cursor can be placed: the screen can be drawn
    Colours colours = Colours::SIXTEEN;
    Glyphs glyphs;
    CursorShapes shapes;
    std::string enter;  // sent once raw mode begins: alternate screen, key protocols, enacs
    std::string reset;  // sent when it ends: key protocols off, the terminal's own cursor shape
    std::string leave;  // sent last, after a clear: the shell's screen again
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
// Alternate screen: the entry's smcup and rmcup (the screen the user had is
// given back at the end), none where it has neither.
// Key protocols (xterm's modifyOtherKeys, the kitty keyboard protocol's
// "disambiguate"): asked for only where the entry has Ss, the xterm
// family's cursor style, which the emulators that take or quietly ignore
// those requests describe themselves with (xterm, VTE, tmux, kitty, foot);
// the Linux console, the VT100 family and rxvt have no Ss, and a terminal
// that does not know a request may show it.
// A terminal that terminfo does not know is taken to be a current emulator:
// colours, xterm's shapes, alternate screen and key protocols, no
// line-drawing set. One without cursor addressing (TERM unset or empty,
// dumb) is not addressable.
TerminalCaps terminal_caps(int fd);

}  // namespace term
