// Text that came from a file or a name, made safe to show on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace dalk {

// The text with every byte that a terminal could take for a command shown
// as a backslash and three octal digits, as `ls -b` shows them ("\033" for
// ESC, "\012" for a line feed): the control bytes 0x00-0x1F and 0x7F, the
// C1 controls U+0080-U+009F in UTF-8, and every byte that is not part of a
// valid UTF-8 character (a lone 0x9B is a command to a terminal that reads
// 8-bit bytes). Anything else, valid UTF-8 included, stays as it is; a
// backslash too, so that a DOS path reads as it is typed.
std::string printable(std::string_view text);

}  // namespace dalk
