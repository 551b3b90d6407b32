// The text-window kit: a strict stack of windows on the 80x25 screen, with
// border styles, attributes (mapped on a monochrome display), text written or
// centred in the active window, rules with junctions, shadows and the cursor.
// Positions passed to the operations are window positions: row 0, column 0 is
// the first interior cell of the active window.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/screen.h"

namespace kit {

using WINDOW = int16_t;

// Border styles 0 to 5: 13 characters each, in the order top-left corner,
// top side, top-right corner, left side, right side, bottom-left corner,
// bottom side, bottom-right corner, cross, left tee, right tee, top tee,
// bottom tee.
enum BoxPart { TL, TOP, TR, LEFT, RIGHT, BL, BOTTOM, BR, CROSS, LTEE, RTEE, TTEE, BTEE };
extern const uint8_t _BOX_TABLE[6][13];

struct Window {
    int r1, c1, r2, c2;  // rectangle, absolute and inclusive
    int style;
    bool border;         // styles 0 to 4
    uint8_t battr, wattr;  // as mapped
    uint8_t tattr;       // text attribute
    int cur_row, cur_col;  // cursor, absolute
    std::vector<Cell> saved;  // the rectangle as it was before opening
    bool shadowed = false;
    std::vector<Cell> shadow_saved;  // the cells under the shadow
    int16_t help = 0;    // help category, 0 for none
    WINDOW handle;
    // Interior.
    int top() const { return r1 + (border ? 1 : 0); }
    int left() const { return c1 + (border ? 1 : 0); }
    int rows() const { return r2 - r1 + 1 - (border ? 2 : 0); }
    int cols() const { return c2 - c1 + 1 - (border ? 2 : 0); }
};

// Screen and display.
void CLRSCRN();
// Asks the display whether it has colours; from then on attributes are
// mapped on a monochrome one. Returns 7 for monochrome, 3 for colour.
int VIDEOINIT();
bool is_monochrome();
// The monochrome mapping (identity on a colour display).
uint8_t map_attr(uint8_t attr);
// The monochrome mapping itself, whatever the display.
uint8_t mono_attr(uint8_t attr);
// Bits 0-2 and 4-6 exchanged, intensity and blink kept.
uint8_t reverse_attr(uint8_t attr);

// Windows.
WINDOW WOPEN(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr);
int WCLOSE();
int WPRINTS(int wrow, int wcol, int attr, const char* text);
int WCENTERS(int wrow, int attr, const char* text);
int WHLINE(int wrow, int wcol, int count, int btype, int attr);
int WVLINE(int wrow, int wcol, int count, int btype, int attr);
int WSHADOW(int attr);
int WSHADOFF();
// Writes a title on the top border: position 0 left, 1 right, 2 centred.
int WTITLE(const char* text, int pos, int attr);
// One character at a window position (nothing when the position is invalid).
int WPRINTC(int wrow, int wcol, int attr, uint8_t ch);
// Blanks the whole interior in an attribute.
void WCLEAR(int attr);
// Scrolls the interior up one row; the new bottom row blank in attr.
void WSCROLL(int attr);
// Moves the active window's cursor to a window position (if valid).
int WGOTOXY(int wrow, int wcol);

// The window stack.
Window* active_window();  // null with no window open
int window_count();

// Text cursor.
void HIDECUR();
void SHOWCUR();
// The cursor's shape while visible: a large block, or a small underline.
void set_cursor_block(bool block);

// Throws away keys typed ahead, reads one key (queue first, hot keys served)
// and returns its character code (the low byte).
int WAITKEY();

// Puts the whole kit back as at start-up (tests, start-up): every window
// closed, the screen blank, the display kind forgotten, no help category,
// no queued key, no hot key, no form or menu half built.
void reset_kit();

}  // namespace kit
