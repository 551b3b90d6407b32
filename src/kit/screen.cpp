/*
 * Holds the screen grid and passes its changes to the display, if any; showing or keeping the grid
 * first has stale deferred cells written.
 */
#include "kit/screen.h"

namespace kit {

Screen SCREEN;

namespace {
Display* current_display = nullptr;
}

void set_display(Display* d) {
    current_display = d;
    // Back to a notice per change, so a display that wants batches must set its count after this
    // call.
    changes_per_notice = 1;
    changes_unnoticed = 0;
}
Display* display() { return current_display; }

unsigned changes_per_notice = 1;
unsigned changes_unnoticed = 0;

void notify_display() {
    if (current_display) current_display->changed();
}

bool deferred_stale = false;
namespace {
CellWriter deferred_writer = nullptr;
}

void set_deferred_writer(CellWriter writer) {
    deferred_writer = writer;
    deferred_stale = false;
}

void write_deferred_cells() {
    if (!deferred_stale || !deferred_writer) return;
    // Cleared before the call, so that a writer that cannot write yet can mark the cells stale
    // again.
    deferred_stale = false;
    deferred_writer();
}

void screen_show() {
    write_deferred_cells();
    if (current_display) current_display->show();
}

void screen_keep() {
    write_deferred_cells();
    if (current_display) current_display->keep();
}

void screen_beep() {
    if (current_display) current_display->beep();
}

void screen_clear(uint8_t attr) {
    for (auto& row : SCREEN.cell)
        for (auto& c : row) c = Cell{' ', attr};
    SCREEN.cursor.row = 0;
    SCREEN.cursor.col = 0;
    // Sets bits 0 to 24, one per row.
    SCREEN.dirty_rows = (1u << ROWS) - 1;
    screen_changed();
}

}  // namespace kit
