// The one letter-case rule of the program: only the letters a-z and A-Z
// have a case; no other byte folds, whatever the locale.
#pragma once

namespace ascii {

constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr bool is_letter(char c) { return upper(c) >= 'A' && upper(c) <= 'Z'; }

}  // namespace ascii
