// Shows the screen grid on an ANSI terminal. It keeps a copy of what it has
// rendered and, on each render, adds only the cells that changed, moving
// the cursor only where needed and sending only the attribute fields that
// changed; a send writes what was rendered in one write. Characters are code page 437 drawn as Unicode
// (UTF-8), or in an 8-bit locale with the terminal's line-drawing set and
// plain ASCII; auto-wrap is kept off so that the bottom-right cell never
// scrolls.
#pragma once

#include <cstddef>
#include <string>

#include "kit/screen.h"

namespace term {

// Where the writer's bytes go: the terminal, or a buffer in tests.
class Output {
public:
    virtual ~Output() = default;
    virtual void write(const char* bytes, size_t n) = 0;
};

// How attributes are drawn: in 16 colours (the bright ones as SGR 90-97),
// or without colours (bold, underline, reverse and blink stand for the
// monochrome attributes).
enum class Colours { MONO, SIXTEEN };

// How code page 437 reaches the terminal. In UTF-8, as Unicode. Otherwise
// every byte sent is 7-bit (or Latin-1 where the locale is): the box
// characters, single and double alike, and the shade blocks are drawn
// with the terminal's line-drawing set (terminfo's acsc, switched on and
// off with acs_on and acs_off), falling back to + - | and #; any other
// character without a form becomes '?'.
struct Glyphs {
    bool utf8 = true;
    bool latin1 = false;
    char acs[128] = {};  // a VT100 line-drawing character -> the terminal's; 0: none
    std::string acs_on, acs_off;
};

// The sequences that give the cursor its shapes (empty: the terminal has
// no way, and the cue is lost).
struct CursorShapes {
    std::string block, underline;
};

class AnsiWriter {
public:
    AnsiWriter(Output& out, Colours colours, const Glyphs& glyphs = {},
               const CursorShapes& shapes = {"\x1b[2 q", "\x1b[4 q"});
    Colours colours() const { return colours_; }

    // Rows of the screen that the terminal shows, from the top (24 on a
    // terminal of 24 rows: the bottom row is left out).
    void show_rows(int rows);

    // Adds to the bytes not yet sent what changed in the screen since the
    // last render (nothing at all when nothing changed), and clears the
    // screen's dirty rows. Several renders before a send keep every state
    // rendered in the terminal's byte stream, in one write.
    void render(kit::Screen& screen);
    // Sends the bytes rendered and not yet sent, in one write.
    void send();
    size_t unsent() const { return buf_.size(); }
    // Renders and sends.
    void flush(kit::Screen& screen) {
        render(screen);
        send();
    }
    // Forgets what the terminal shows: the next render clears it and sends
    // every cell, the cursor and its shape (what was rendered and not sent
    // is dropped: it is drawn again).
    void invalidate();

private:
    // The terminal's drawing state that an attribute byte sets.
    struct Pen {
        int fg = -1, bg = -1;  // ANSI colour numbers, -1 the terminal's default
        bool bold = false, underline = false, blink = false, reverse = false;
        bool operator==(const Pen&) const = default;
    };
    Pen pen_for(uint8_t attr) const;
    void set_pen(const Pen& pen);
    void move_to(int row, int col);
    void number(int n);

    // What one screen character sends.
    struct Glyph {
        char bytes[3];
        uint8_t len;
        bool line_drawing;  // sent with the line-drawing set switched on
    };
    void draw(uint8_t ch);

    Output& out_;
    Colours colours_;
    Glyph glyph_[256];
    std::string acs_on_, acs_off_;
    bool in_acs_ = false;
    CursorShapes shapes_;
    int rows_shown_ = kit::ROWS;
    std::string buf_;
    kit::Cell sent_[kit::ROWS][kit::COLS];
    bool everything_ = true;  // the next flush repaints the whole screen
    Pen pen_;
    int row_ = -1, col_ = -1;  // the terminal's cursor; -1 when not known
    kit::Cursor cursor_;
    bool cursor_known_ = false;
};

}  // namespace term
