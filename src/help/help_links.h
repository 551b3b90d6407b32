// The links of a page as a menu: drawing them and moving the highlight.
#pragma once

#include <cstdint>

#include "help/help_writer.h"
#include "kit/key_codes.h"

namespace dalk {

// Draws a link's text at its position in the active window.
void draw_link(const HelpLink& link, uint8_t attr);

// The link that a key moves the highlight to from link `current`: Left and
// Right the previous and next in reading order, Up and Down the nearest
// link on the nearest row above or below that has links (both wrapping),
// Home and End the first and the last, a character the next link after the
// highlighted one whose first character is that letter in either case.
// Returns -1 for a key that is no move.
int move_highlight(const HelpLinks& links, int current, kit::KeyCode key);

}  // namespace dalk
