// Kept apart: <term.h> defines many macros with short common names, and a
// struct named term, renamed here so that it does not clash with our
// namespace (C functions do not carry struct tags in their linkage).
#include "term/terminal_caps.h"

#include <curses.h>
#define term terminfo_term
#include <term.h>
#undef term

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace term {

namespace {
// A string capability, or empty when the entry has none.
std::string text_cap(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    return s && s != reinterpret_cast<const char*>(-1) ? s : "";
}

void read_line_drawing(Glyphs& g) {
    std::string acsc = text_cap("acsc");
    g.acs_on = text_cap("smacs");
    g.acs_off = text_cap("rmacs");
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
        auto from = static_cast<unsigned char>(acsc[i]);
        if (from < 128) g.acs[from] = acsc[i + 1];
    }
}
}  // namespace

namespace {
constexpr char KEYS_ON[] = "\x1b[>4;1m\x1b[>1u";
constexpr char KEYS_OFF[] = "\x1b[>4;0m\x1b[<u";
constexpr char SHAPE_RESET[] = "\x1b[0 q";
}  // namespace

TerminalCaps terminal_caps(int fd) {
    TerminalCaps caps;
    const char* name = std::getenv("TERM");
    if (!name || !*name) {
        caps.addressable = false;
        return caps;
    }
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    caps.glyphs.utf8 = std::strcmp(codeset, "UTF-8") == 0;
    caps.glyphs.latin1 = std::strcmp(codeset, "ISO-8859-1") == 0;
    std::setlocale(LC_CTYPE, "C");  // the program itself works on bytes

    const char* no_color = std::getenv("NO_COLOR");
    bool colour_off = no_color && *no_color;
    int err = 0;
    if (setupterm(nullptr, fd, &err) != OK) {
        caps.colours = colour_off ? Colours::MONO : Colours::SIXTEEN;
        caps.shapes = {"\x1b[2 q", "\x1b[4 q"};
        caps.enter = std::string("\x1b[?1049h") + KEYS_ON;
        caps.reset = std::string(KEYS_OFF) + SHAPE_RESET;
        caps.leave = "\x1b[?1049l";
        return caps;
    }
    if (text_cap("cup").empty()) {
        caps.addressable = false;
        del_curterm(cur_term);
        return caps;
    }
    caps.enter = text_cap("smcup");
    caps.leave = text_cap("rmcup");
    int n = tigetnum(const_cast<char*>("colors"));
    caps.colours = n > 0 && !colour_off ? Colours::SIXTEEN : Colours::MONO;
    std::string ss = text_cap("Ss"), cnorm = text_cap("cnorm");
    if (!ss.empty()) {
        caps.enter += KEYS_ON;
        caps.reset = KEYS_OFF;
        caps.shapes.block = tiparm(ss.c_str(), 2);
        caps.shapes.underline = tiparm(ss.c_str(), 4);
        // DECSCUSR's own default (0) gives back the shape the user set up,
        // where Se names one shape.
        caps.reset += ss.find(" q") != std::string::npos ? SHAPE_RESET : text_cap("Se");
    } else if (cnorm.find("\x1b[?0c") != std::string::npos) {
        // The Linux console: 6 a full block, 2 an underline, 0 its default.
        caps.shapes = {"\x1b[?6c", "\x1b[?2c"};
        caps.reset = "\x1b[?0c";
    }
    if (!caps.glyphs.utf8) {
        read_line_drawing(caps.glyphs);
        caps.enter += text_cap("enacs");
    }
    del_curterm(cur_term);
    return caps;
}

}  // namespace term
