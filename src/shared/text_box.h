// The small box centred across the screen in which the program shows a
// line of text: the message box and the updating box.
#pragma once

namespace dalk {

// Opens the box from screen row 14 down to end_row, as wide as the text
// and three columns more (30 at the least), and writes the text centred on
// its first row. A text wider than the screen allows (over 76 characters)
// keeps its start up to the first ": " (the fixed text) and as much of its
// end (the end of a path) as fits, joined by "...".
void open_text_box(int end_row, const char* text);

}  // namespace dalk
