#include "term/ansi_writer.h"

#include <cstring>

#include "term/cp437.h"

namespace term {

namespace {
// The PC numbers its colours blue = 1, red = 4; ANSI red = 1, blue = 4.
int ansi_colour(int pc) { return (pc & 0x0A) | (pc & 1) << 2 | (pc & 4) >> 2; }

// Auto-wrap off, default attributes, cursor home, screen cleared.
constexpr char REPAINT[] = "\x1b[?7l\x1b[0m\x1b[H\x1b[2J";

// The VT100 line-drawing character that draws a code page 437 box or shade
// character (double lines as single ones: the set has no double lines),
// and the ASCII one that stands in where the terminal has none; 0 for the
// other characters.
struct LineDrawing {
    char vt100, ascii;
};
// VT100 has one entry per byte from 0xB0: 0xC4 gives index 20, 'q', with '-' as its ASCII form.
LineDrawing line_drawing(uint8_t ch) {
    // 0xB0 to 0xDB: ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█
    constexpr char VT100[] = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl0";
    if (ch < 0xB0 || ch > 0xDB) return {0, 0};
    char v = VT100[ch - 0xB0];
    return {v, v == 'q' ? '-' : v == 'x' ? '|' : v == 'a' || v == '0' ? '#' : '+'};
}
}  // namespace

// The writer keeps a reference to out, which must outlive it; the glyph settings are copied or
// used up here.
AnsiWriter::AnsiWriter(Output& out, Colours colours, const Glyphs& glyphs, const CursorShapes& shapes)
    : out_(out), colours_(colours), acs_on_(glyphs.acs_on), acs_off_(glyphs.acs_off), shapes_(shapes) {
    buf_.reserve(32 * 1024);
    for (int ch = 0; ch < 256; ++ch) {
        Glyph& g = glyph_[ch];
        g = Glyph{{' '}, 1, false};
        if (glyphs.utf8) {
            const Utf8& u = cp437_utf8(static_cast<uint8_t>(ch));
            for (int i = 0; i < u.len; ++i) g.bytes[i] = u.bytes[i];
            g.len = u.len;
            continue;
        }
        if (ch >= 0x20 && ch <= 0x7E) {
            g.bytes[0] = static_cast<char>(ch);
            continue;
        }
        if (ch == 0) continue;  // a blank
        LineDrawing d = line_drawing(static_cast<uint8_t>(ch));
        char32_t u = cp437_to_unicode(static_cast<uint8_t>(ch));
        // The set is usable only if the terminal has this character and a sequence to switch to
        // it; otherwise the ASCII form is taken.
        if (d.vt100 && glyphs.acs[static_cast<int>(d.vt100)] && !acs_on_.empty()) {
            g.bytes[0] = glyphs.acs[static_cast<int>(d.vt100)];
            g.line_drawing = true;
        } else if (d.vt100) {
            g.bytes[0] = d.ascii;
        } else if (glyphs.latin1 && u >= 0xA0 && u <= 0xFF) {
            // Latin-1 bytes equal their code points: 0x82, é, is U+00E9 and goes out as 0xE9.
            g.bytes[0] = static_cast<char>(u);
        } else {
            g.bytes[0] = '?';
        }
    }
}

void AnsiWriter::show_rows(int rows) {
    rows_shown_ = rows < kit::ROWS ? rows : kit::ROWS;
    // flush clears the dirty bits of hidden rows too, so rows that come into view need a full
    // repaint.
    invalidate();
}

void AnsiWriter::draw(uint8_t ch) {
    const Glyph& g = glyph_[ch];
    // The switch is sent only where the kind of character changes, so a run of box characters
    // costs one.
    if (g.line_drawing != in_acs_) {
        buf_ += g.line_drawing ? acs_on_ : acs_off_;
        in_acs_ = g.line_drawing;
    }
    buf_.append(g.bytes, g.len);
}

void AnsiWriter::invalidate() {
    buf_.clear();
    everything_ = true;
    cursor_known_ = false;
}

AnsiWriter::Pen AnsiWriter::pen_for(uint8_t attr) const {
    Pen p;
    p.blink = attr & 0x80;
    // In 16 colours 0x1E is foreground 14, background 1; ansi_colour makes them 11 and 4, sent as
    // 93 and 44.
    int fg = attr & 0x0F, bg = attr >> 4 & 7;
    switch (colours_) {
        case Colours::SIXTEEN:
            p.fg = ansi_colour(fg);
            p.bg = ansi_colour(bg);
            break;
        case Colours::MONO:
            // A light background is reverse video, intensity is bold, and
            // the monochrome adapter's underline attribute (foreground 1 on
            // black) is underline.
            p.reverse = bg != 0;
            p.bold = fg & 8;
            p.underline = !p.reverse && (fg & 7) == 1;
            break;
    }
    return p;
}

// Digits come out lowest first and are appended in reverse; n must not be negative, and 0 still
// gives one digit.
void AnsiWriter::number(int n) {
    char digits[12];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    while (len) buf_ += digits[--len];
}

void AnsiWriter::set_pen(const Pen& p) {
    // Without this return an unchanged pen would send "ESC [ m", which resets every attribute.
    if (p == pen_) return;
    buf_ += "\x1b[";
    bool first = true;
    auto field = [&](int n) {
        if (!first) buf_ += ';';
        first = false;
        number(n);
    };
    if (p.bold != pen_.bold) field(p.bold ? 1 : 22);
    if (p.underline != pen_.underline) field(p.underline ? 4 : 24);
    if (p.blink != pen_.blink) field(p.blink ? 5 : 25);
    if (p.reverse != pen_.reverse) field(p.reverse ? 7 : 27);
    if (p.fg != pen_.fg) field(p.fg < 0 ? 39 : p.fg < 8 ? 30 + p.fg : 90 + p.fg - 8);
    if (p.bg != pen_.bg) field(p.bg < 0 ? 49 : 40 + p.bg);
    buf_ += 'm';
    pen_ = p;
}

void AnsiWriter::move_to(int row, int col) {
    if (row == row_ && col == col_) return;
    buf_ += "\x1b[";
    // An unknown column (-1) rules out the relative move. From row 4, column 9, column 12 takes
    // "ESC [ 3 C", while row 5, column 0 takes "ESC [ 6 H".
    if (row == row_ && col_ >= 0 && col > col_) {
        if (col - col_ > 1) number(col - col_);
        buf_ += 'C';
    } else {
        if (row || col) number(row + 1);
        if (col) {
            buf_ += ';';
            number(col + 1);
        }
        buf_ += 'H';
    }
    row_ = row;
    col_ = col;
}

void AnsiWriter::render(kit::Screen& screen) {
    uint32_t rows = screen.dirty_rows;
    if (everything_) {
        buf_ += REPAINT;
        pen_ = Pen{};
        row_ = col_ = 0;
        rows = (1u << kit::ROWS) - 1;
    }
    // A row written since the last render mostly holds what was sent
    // (a box closed and opened again, a count in a few cells): it is
    // compared a span of cells at a time, and only a span that differs
    // cell by cell.
    constexpr int SPAN = 8;
    static_assert(kit::COLS % SPAN == 0);
    for (int r = 0; r < rows_shown_; ++r) {
        if (!(rows >> r & 1)) continue;
        const kit::Cell* row = screen.cell[r];
        kit::Cell* sent = sent_[r];
        for (int span = 0; span < kit::COLS; span += SPAN) {
            if (!everything_ && std::memcmp(row + span, sent + span, SPAN * sizeof(kit::Cell)) == 0) continue;
            for (int c = span; c < span + SPAN; ++c) {
                const kit::Cell cell = row[c];
                if (!everything_ && cell == sent[c]) continue;
                move_to(r, c);
                set_pen(pen_for(cell.attr));
                draw(cell.ch);
                sent[c] = cell;
                // After the last column the cursor's place depends on the
                // terminal's handling of the margin: take it as unknown.
                col_ = c + 1 < kit::COLS ? c + 1 : -1;
            }
        }
    }
    if (in_acs_) {
        buf_ += acs_off_;
        in_acs_ = false;
    }
    screen.dirty_rows = 0;
    everything_ = false;

    const kit::Cursor& want = screen.cursor;
    if (!cursor_known_ || want.block != cursor_.block)
        buf_ += want.block ? shapes_.block : shapes_.underline;
    if (want.visible && want.row < rows_shown_) move_to(want.row, want.col);
    if (!cursor_known_ || want.visible != cursor_.visible)
        buf_ += want.visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_ = want;
    cursor_known_ = true;
}

void AnsiWriter::send() {
    if (buf_.empty()) return;
    out_.write(buf_.data(), buf_.size());
    buf_.clear();
}

}  // namespace term
