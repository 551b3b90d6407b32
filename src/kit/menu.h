// The kit's pop-up menus: a window of items, one per row, with a bar that
// the user moves and a quick-select character per item. A menu is defined
// (WMENUBEG, WMENUITEM..., WMENUEND), then shown, read, closed and freed by
// one WMENUGET. Only vertical menus (kind 2) exist in this kit; items have
// no flags, selection functions or hot keys of their own.
#pragma once

#include <cstdint>

#include "kit/key_codes.h"

namespace kit {

using MenuHook = void (*)();

// Begins a menu: its window's rectangle (absolute screen positions), border
// style and attributes, and a hook called right after the window opens.
// A menu begun before and not read is dropped.
int WMENUBEG(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr,
             MenuHook open);

// Adds an item at a window position; items are defined top to bottom.
// flags, select and hotkey must be 0; returns 1 (nothing added) otherwise,
// or without a menu begun.
int WMENUITEM(int wrow, int wcol, const char* text, char schar, int tag, int flags,
              MenuHook select, KeyCode hotkey, int16_t help);

// Ends the definition: the initial tag (the bar starts on the item with that
// tag, else on the first), the kind (2), the bar width (at most the window's
// interior width), the offset of the text in the bar, and the attributes of
// the text, of the quick-select character, of items that cannot be chosen
// and of the bar (noselattr is kept for the interface: every item of this
// kit can be chosen). Returns 1 for another kind or a menu without items.
int WMENUEND(int taginit, int kind, int barwidth, int textpos, int textattr, int scharattr,
             int noselattr, int barattr);

// Shows the menu and lets the user choose. Enter chooses the item under the
// bar; a character key chooses the next item, after the bar and wrapping,
// whose quick-select character matches without regard to case. Up, Down
// (both wrapping), Home and End move the bar. Returns the chosen item's tag,
// or -1 after ESC (or without a finished menu). The window is closed, which
// makes the window below active again, and the menu freed either way.
int WMENUGET();

// Forgets a menu begun and not read (reset_kit).
void drop_menu();

}  // namespace kit
