// The kit's current help category and its stack of up to 20 categories.
// The form and the menus make a category current as the user moves; closing
// a window makes the category of the window below current; the help key
// shows the current one.
#pragma once

#include <cstdint>

namespace kit {

int16_t current_help_category();
// Makes the category current without giving it to any window.
void set_help_category(int16_t cat);

// Makes the category current and gives it to the active window.
void WHELPCAT(int16_t cat);
// Pushes the current category, then as WHELPCAT.
void WHELPPCAT(int16_t cat);
// Pushes the current category / the given one (ignored when the stack is full).
void WHELPUSH();
void WHELPUSHC(int16_t cat);
// Pops the top of the stack into the current category / drops it.
void WHELPOP();
void WHELPOPC();
// Current category 0, stack emptied.
void WHELPCLR();

// The topmost category on the stack that is not 0, or 0.
int16_t stacked_help_category();

}  // namespace kit
