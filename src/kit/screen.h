// The 80x25 text screen: a grid of cells (a code page 437 character and an
// attribute byte each) and the text cursor. This grid is the single truth of
// what the program shows; the window kit writes into it and a display (the
// terminal, or nothing in headless tests) shows it.
#pragma once

#include <cstdint>

namespace kit {

constexpr int ROWS = 25;
constexpr int COLS = 80;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
    bool operator==(const Cell&) const = default;
};

struct Cursor {
    int row = 0;
    int col = 0;
    bool visible = true;  // false while hidden (HIDECUR)
    bool block = false;   // true: a large block (insert on); false: an underline
    bool operator==(const Cursor&) const = default;
};

struct Screen {
    Cell cell[ROWS][COLS];
    Cursor cursor;
    uint32_t dirty_rows = 0;  // one bit per row written since the last show
};

// The one screen of the program.
extern Screen SCREEN;

// Writes one cell (outside the screen: nothing) and marks its row changed.
inline void put_cell(int row, int col, uint8_t ch, uint8_t attr) {
    if (row < 0 || row >= ROWS || col < 0 || col >= COLS) return;
    SCREEN.cell[row][col] = Cell{ch, attr};
    SCREEN.dirty_rows |= 1u << row;
}

// What shows the grid. The terminal backend is one; headless runs have none.
class Display {
public:
    virtual ~Display() = default;
    // The grid changed: show it if the display's refresh rate allows now.
    virtual void changed() = 0;
    // Show the grid now (before the program waits for a key, and at exits).
    virtual void show() = 0;
    // Take the grid as it stands into what is shown, at the latest with the
    // next refresh, even when it changes again before then (a state that
    // lasts shorter than a refresh period, such as a copy-back's box).
    virtual void keep() { show(); }
    // True when the display has no colours: attributes are then mapped.
    virtual bool monochrome() const = 0;
    // Sounds the bell.
    virtual void beep() {}
};

// Installs the display (null for none); the kit notifies it of changes.
void set_display(Display* display);
Display* display();

// Tell the display the grid changed. The display hears of every
// changes_per_notice-th change only: the terminal, which refreshes at a
// bounded rate anyway, asks for batches, since a run changes the screen
// several times per record and a call per change would cost more than the
// change itself. Every wait for a key shows the screen in full.
extern unsigned changes_per_notice;  // 1 unless the display asks otherwise
extern unsigned changes_unnoticed;
void notify_display();
inline void screen_changed() {
    if (++changes_unnoticed < changes_per_notice) return;
    changes_unnoticed = 0;
    notify_display();
}
// Cells kept up to date only when they are about to be seen (a run's
// counts change with every record, and are seen at most at the display's
// refresh rate): their writer registers the function that writes them and
// marks them stale as they change; the kit has them written before a window
// opens and after one closes, and a display before it shows the grid. The
// writer may leave them stale (when a window stands over them).
using CellWriter = void (*)();
void set_deferred_writer(CellWriter writer);
extern bool deferred_stale;
inline void cells_stale() { deferred_stale = true; }
void write_deferred_cells();

// Make the display show the grid now.
void screen_show();
// Make the display show the grid as it stands, now or with its next
// refresh (see Display::keep).
void screen_keep();
// Make the display sound its bell.
void screen_beep();

// Blanks the whole grid in one attribute and homes the cursor.
void screen_clear(uint8_t attr);

}  // namespace kit
