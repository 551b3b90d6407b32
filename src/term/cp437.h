// Code page 437, the character set of the PC text screen, and the Unicode
// characters that show it on a terminal.
#pragma once

#include <cstdint>

namespace term {

// The Unicode character that shows a code page 437 byte: 0x01-0x1F are the
// PC's graphic symbols, 0x7F is the house, 0xFF the no-break space, and NUL
// is shown as a blank.
char32_t cp437_to_unicode(uint8_t ch);

// The byte whose character is u (a blank for U+0020, never NUL), or -1 when
// code page 437 has no such character.
int unicode_to_cp437(char32_t u);

// A byte's character encoded in UTF-8 (one to three bytes).
struct Utf8 {
    char bytes[3];
    uint8_t len;
};
const Utf8& cp437_utf8(uint8_t ch);

}  // namespace term
