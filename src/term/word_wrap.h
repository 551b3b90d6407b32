// Text broken into lines that fit a terminal's width, for what is written
// on the terminal outside the screen (the notice of a terminal too small).
#pragma once

#include <string>
#include <string_view>

namespace term {

// The text in lines of at most width columns, broken at blanks (a run of
// blanks where a line breaks is dropped) and joined by CR LF, as a terminal
// in raw mode needs them; a word longer than a line is cut at the width. A
// LF in the text ends a line where it stands. A width below 1 breaks
// nowhere but at the LFs.
std::string wrap_words(std::string_view text, int width);

}  // namespace term
