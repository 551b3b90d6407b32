// Kept apart: <term.h> defines many macros with short common names, and a
// struct named term, renamed here so that it does not clash with our
// namespace (C functions do not carry struct tags in their linkage).
#include "term/terminal_caps.h"

#include <curses.h>
#define term terminfo_term
#include <term.h>
#undef term

#include <cstdlib>

namespace term {

Colours terminal_colours(int fd) {
    const char* no_color = std::getenv("NO_COLOR");
    if (no_color && *no_color) return Colours::MONO;
    int err = 0;
    if (setupterm(nullptr, fd, &err) != OK) return Colours::SIXTEEN;
    int n = tigetnum(const_cast<char*>("colors"));
    del_curterm(cur_term);
    return n > 0 ? Colours::SIXTEEN : Colours::MONO;
}

}  // namespace term
