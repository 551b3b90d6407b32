// Shows the screen grid on an ANSI terminal. It keeps a copy of what it has
// sent and, on each flush, sends only the cells that changed, moving the
// cursor only where needed and sending only the attribute fields that
// changed, all in one write. Characters are code page 437 drawn as Unicode
// (UTF-8); auto-wrap is kept off so that the bottom-right cell never scrolls.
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

class AnsiWriter {
public:
    AnsiWriter(Output& out, Colours colours);
    Colours colours() const { return colours_; }

    // Sends what changed in the screen since the last flush (nothing at all
    // when nothing changed) and clears the screen's dirty rows.
    void flush(kit::Screen& screen);
    // Forgets what the terminal shows: the next flush clears it and sends
    // every cell, the cursor and its shape.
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

    Output& out_;
    Colours colours_;
    std::string buf_;
    kit::Cell sent_[kit::ROWS][kit::COLS];
    bool everything_ = true;  // the next flush repaints the whole screen
    Pen pen_;
    int row_ = -1, col_ = -1;  // the terminal's cursor; -1 when not known
    kit::Cursor cursor_;
    bool cursor_known_ = false;
};

}  // namespace term
