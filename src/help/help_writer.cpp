/*
 * Turns lines of help text into character writes in the active window. write() walks the bytes of
 * a line and passes escape sequences to escape(), control characters to control() and the rest to
 * put(), which all work on one shared position and attribute. The window's own cursor follows only
 * when sync_cursor() runs, after the whole line. Size and starting position are read once, in the
 * constructor, so the help window must be active before the writer is made.
 */
#include "help/help_writer.h"

#include "kit/screen.h"
#include "kit/window.h"

namespace dalk {

namespace fmt = help_format;

HelpWriter::HelpWriter(uint8_t text_attr, uint8_t window_attr)
    : text_attr_(text_attr), window_attr_(window_attr) {
    // Without an active window rows_ stays 0, and write() then returns at once.
    if (kit::Window* w = kit::active_window()) {
        rows_ = w->rows();
        cols_ = w->cols();
        row_ = w->cur_row - w->top();
        col_ = w->cur_col - w->left();
    }
}

void HelpWriter::home() {
    row_ = col_ = 0;
    sync_cursor();
}

void HelpWriter::write_line(const char* line, int row, HelpLinks& links) { write(line, row, &links); }

void HelpWriter::write_message(const char* text) { write(text, 0, nullptr); }

void HelpWriter::write(const char* line, int row, HelpLinks* links) {
    if (rows_ == 0) return;
    attr_ = text_attr_;
    in_run_ = false;
    int counted = 0;  // bytes before the cursor, link marks left out
    HelpLink* open = nullptr;  // the link being written, between its marks
    HelpLink spare;            // where a link past the limit is written to
    auto p = reinterpret_cast<const unsigned char*>(line);
    while (*p) {
        if (*p == fmt::ESCAPE) {
            const unsigned char* next = escape(p);
            counted += static_cast<int>(next - p);
            p = next;
            continue;
        }
        in_run_ = false;
        uint8_t ch = *p++;
        if (ch == fmt::LINK_MARK && links) {
            if (*p == fmt::LINK_MARK) {
                ++p;  // two marks in a row are one caret
            } else {
                if (!open) {
                    // The slot is filled before count goes up, so a link not closed on its line is
                    // not counted and the next link reuses its slot.
                    open = links->count < fmt::LINKS_MAX ? &links->link[links->count] : &spare;
                    *open = HelpLink{row, counted, 0, {}};
                } else {
                    if (open != &spare && open->length > 0) ++links->count;
                    open = nullptr;
                }
                continue;
            }
        }
        ++counted;
        if (ch == '\r' || ch == '\n' || ch == '\t' || ch == '\b' || ch == '\a') {
            control(ch);
            continue;
        }
        put(ch);
        // Text past LINE_LIMIT is still shown but not stored, which keeps the final zero in place.
        if (open && open->length < fmt::LINE_LIMIT) open->text[open->length++] = static_cast<char>(ch);
    }
    sync_cursor();
}

// One escape sequence at p; returns where the line goes on. A sequence that
// the line's end cuts short does nothing.
const unsigned char* HelpWriter::escape(const unsigned char* p) {
    uint8_t command = p[1];
    if (command == 0) return p + 1;
    int args = fmt::command_arguments(static_cast<char>(command));
    if (args < 0) {
        // Not a command: the ESC is dropped and the byte written as text.
        in_run_ = false;
        put(command);
        return p + 2;
    }
    for (int i = 0; i < args; ++i)
        if (p[2 + i] == 0) return p + 2 + i;
    if (!in_run_) {
        run_attr_ = attr_;
        in_run_ = true;
    }
    uint8_t a = p[2], e = run_attr_;
    switch (command) {
    case '+': attr_ = run_attr_ = static_cast<uint8_t>(e + 1); break;
    case '-': attr_ = run_attr_ = static_cast<uint8_t>(e - 1); break;
    case 'A': attr_ = a; break;
    // With a = 0x10 and e = 0x07 this gives 0x17: the background changes, while blink and
    // foreground stay.
    case 'B': attr_ = static_cast<uint8_t>((a & 0x70) | (e & 0x8F)); break;
    case 'F': attr_ = static_cast<uint8_t>((a & 0x07) | (e & 0xF8)); break;
    case 'I': attr_ = e ^ 0x08; break;
    case 'L': attr_ = e ^ 0x80; break;
    case 'X': attr_ = kit::reverse_attr(e); break;
    case 'C': if (a < cols_) col_ = a; break;
    case 'R': if (a < rows_) row_ = a; break;
    case 'D':
        for (int n = p[3]; n > 0; --n) put(a);
        break;
    case 'E':
        if (a == 'L' || a == 'S') {
            blank_row(row_, col_);
            if (a == 'S')
                for (int r = row_ + 1; r < rows_; ++r) blank_row(r, 0);
        } else if (a == 'W') {
            kit::WCLEAR(window_attr_);
            row_ = col_ = 0;
        }
        break;
    }
    return p + 2 + args;
}

void HelpWriter::put(uint8_t ch) {
    kit::WPRINTC(row_, col_, attr_, ch);
    // The wrap comes as soon as the last column is filled, so a line break right after a full row
    // leaves an empty row.
    if (++col_ >= cols_) {
        col_ = 0;
        line_feed();
    }
}

void HelpWriter::control(uint8_t ch) {
    switch (ch) {
    case '\r': col_ = 0; break;
    case '\n': col_ = 0; line_feed(); break;
    case '\t': {
        // From column 5 the next stop is 8, from column 8 it is 16. The cells passed over are not
        // blanked.
        int next = (col_ / 8 + 1) * 8;
        if (next < cols_) {
            col_ = next;
        } else {
            col_ = 0;
            line_feed();
        }
        break;
    }
    case '\b':
        if (col_ > 0) {
            --col_;
        } else if (row_ > 0) {
            --row_;
            col_ = cols_ - 1;
        }
        break;
    case '\a': kit::screen_beep(); break;
    }
}

void HelpWriter::line_feed() {
    if (++row_ < rows_) return;
    kit::WSCROLL(window_attr_);
    row_ = rows_ - 1;
}

void HelpWriter::blank_row(int row, int from) {
    // Writes the cells directly rather than through put(), so the position neither moves nor
    // wraps.
    for (int c = from; c < cols_; ++c) kit::WPRINTC(row, c, attr_, ' ');
}

void HelpWriter::sync_cursor() { kit::WGOTOXY(row_, col_); }

}  // namespace dalk
