// The kit's small operations on zero-terminated 8-bit texts.
#pragma once

namespace kit {

// Makes the text exactly n characters long: cut, or padded with blanks.
char* STRSETSZ(char* text, int n);
// Removes every trailing white-space character.
char* STRTRIM(char* text);
// The text's value as a long: leading white space skipped, an optional sign,
// then decimal digits up to the first non-digit; 0 without a digit.
long CVTCL(const char* text);

// Position of the first occurrence of sub in text, or null; STRIINC takes
// the letters a-z and A-Z as equal, and no other byte.
char* STRINC(const char* sub, const char* text);
char* STRIINC(const char* sub, const char* text);
// Removes the first occurrence (found as above); the text, or null.
char* STRDEL(const char* sub, char* text);
char* STRIDEL(const char* sub, char* text);
// Inserts ins before the character at pos; the caller guarantees the room.
char* STRINS(const char* ins, char* text, int pos);

}  // namespace kit
