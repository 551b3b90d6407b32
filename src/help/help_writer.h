// Writing help text into the active window (the help window): one text line
// at a time at the window's cursor, with its control characters, escape
// sequences and link marks, wrapping at the interior's right edge and
// scrolling the interior up below its last row.
#pragma once

#include <cstdint>

#include "help/help_format.h"

namespace dalk {

// A link: the text between two link marks, which names the category it
// leads to, and where the menu shows it. Its row counts the lines read on
// the page before its line; its column counts the bytes of its line before
// it, link marks left out. Both are right while no line of the page wraps
// or scrolls.
struct HelpLink {
    int row = 0;
    int col = 0;
    int length = 0;
    char text[help_format::LINE_LIMIT + 1] = {};
};

// The links of one page, in reading order; those past LINKS_MAX are left out.
struct HelpLinks {
    HelpLink link[help_format::LINKS_MAX];
    int count = 0;
};

class HelpWriter {
public:
    // Text in text_attr; what is blanked or scrolled in, in window_attr.
    // Writing starts at the active window's cursor.
    HelpWriter(uint8_t text_attr, uint8_t window_attr);

    // Back to the interior's top-left cell.
    void home();
    // Writes one text line, read as line number `row` of its page. Every
    // line starts in the text attribute; escape sequences change it for the
    // rest of the line. The links marked on it are added to links.
    void write_line(const char* line, int row, HelpLinks& links);
    // Writes a message of the help window with the same rules, except that
    // a caret is a plain character (a file name may hold one).
    void write_message(const char* text);

private:
    void write(const char* line, int row, HelpLinks* links);
    const unsigned char* escape(const unsigned char* p);
    void put(uint8_t ch);
    void control(uint8_t ch);
    void line_feed();
    void blank_row(int row, int from);
    void sync_cursor();

    uint8_t text_attr_, window_attr_;
    int rows_ = 0, cols_ = 0;
    int row_ = 0, col_ = 0;  // window position of the cursor
    uint8_t attr_ = 0;       // the text attribute in effect
    uint8_t run_attr_ = 0;   // e: the text attribute when a run of escapes began
    bool in_run_ = false;
};

}  // namespace dalk
