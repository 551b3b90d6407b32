// The writer's output played into a terminal emulator: after every flush
// of random changes the emulator shows exactly the grid (characters,
// colours or monochrome attributes, cursor).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "term/ansi_writer.h"
#include "term/cp437.h"
#include "pty/pty_harness.h"

namespace {

// Hands each piece of the writer's output to the emulator at once, so the grid can be compared as
// soon as flush returns. The emulator is not owned here, and vt has no initial value: it must be
// set before the first flush.
struct ToScreen : term::Output {
    pty::VtScreen* vt;
    void write(const char* bytes, size_t n) override { vt->feed(bytes, n); }
};

::testing::AssertionResult same(const kit::Screen& grid, const pty::VtScreen& vt, term::Colours colours) {
    for (int r = 0; r < kit::ROWS; ++r)
        for (int c = 0; c < kit::COLS; ++c) {
            kit::Cell cell = grid.cell[r][c];
            char32_t want = term::cp437_to_unicode(cell.ch);
            bool ok = vt.unicode_at(r, c) == want;
            pty::VtScreen::Attrs a = vt.attrs_at(r, c);
            if (colours == term::Colours::SIXTEEN) {
                ok = ok && vt.pc_attr_at(r, c) == cell.attr && !a.bold;
            } else {
                // The mapping drops colour: the emulator must report its default colours (-1) and
                // carry the attribute in its flags. 0x81 has foreground 1 on background 0, so it
                // blinks and is underlined; 0x79 has background 7, so it is reverse and bold but
                // not underlined.
                int fg = cell.attr & 0x0F, bg = cell.attr >> 4 & 7;
                ok = ok && a.fg == -1 && a.bg == -1 && a.bold == bool(fg & 8) &&
                     a.reverse == (bg != 0) && a.blink == bool(cell.attr & 0x80) &&
                     a.underline == (bg == 0 && (fg & 7) == 1);
            }
            if (!ok)
                return ::testing::AssertionFailure()
                       << "cell (" << r << "," << c << ") char " << int(cell.ch) << " attr " << int(cell.attr);
        }
    pty::VtScreen::Cursor cur = vt.cursor();
    if (cur.visible != grid.cursor.visible || cur.block != grid.cursor.block)
        return ::testing::AssertionFailure() << "cursor visibility or shape";
    // A hidden cursor may stand anywhere, so its place counts only while it shows.
    if (grid.cursor.visible && (cur.row != grid.cursor.row || cur.col != grid.cursor.col))
        return ::testing::AssertionFailure() << "cursor at (" << cur.row << "," << cur.col << ")";
    return ::testing::AssertionSuccess();
}

void replay(term::Colours colours) {
    pty::VtScreen vt(kit::ROWS, kit::COLS);
    ToScreen out;
    out.vt = &vt;
    term::AnsiWriter writer(out, colours);
    kit::Screen grid;
    // The fixed seed, with a plain remainder in pick instead of a library distribution, gives the
    // same rounds on every run, so a reported round number can be reproduced.
    std::mt19937 rng(20240501);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 300; ++round) {
        // A few rectangles of one character and attribute, and single cells.
        for (int k = pick(4); k >= 0; --k) {
            int r1 = pick(kit::ROWS), c1 = pick(kit::COLS);
            // At most 4 rows by 30 columns, clipped at the grid's last row and column.
            int r2 = std::min(kit::ROWS - 1, r1 + pick(4)), c2 = std::min(kit::COLS - 1, c1 + pick(30));
            auto ch = static_cast<uint8_t>(pick(256)), attr = static_cast<uint8_t>(pick(256));
            for (int r = r1; r <= r2; ++r) {
                for (int c = c1; c <= c2; ++c) grid.cell[r][c] = kit::Cell{ch, attr};
                grid.dirty_rows |= 1u << r;
            }
        }
        grid.cursor = kit::Cursor{pick(kit::ROWS), pick(kit::COLS), pick(4) != 0, pick(2) == 0};
        // Rounds 0, 97, 194 and 291 also cover a flush after invalidate.
        if (round % 97 == 0) writer.invalidate();
        writer.flush(grid);
        ASSERT_TRUE(same(grid, vt, colours)) << "round " << round;
    }
}

TEST(WriterReplay, SixteenColours) { replay(term::Colours::SIXTEEN); }
TEST(WriterReplay, Monochrome) { replay(term::Colours::MONO); }

}  // namespace
