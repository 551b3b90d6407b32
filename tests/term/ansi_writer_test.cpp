#include "term/ansi_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Capture : term::Output {
    std::vector<std::string> writes;
    void write(const char* bytes, size_t n) override { writes.emplace_back(bytes, n); }
};

// The text a terminal would show from the bytes: control sequences removed.
std::string visible(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\x1b') {
            out += s[i];
            continue;
        }
        i += 2;  // ESC [
        while (i < s.size() && (s[i] < 0x40 || s[i] > 0x7E)) ++i;
    }
    return out;
}

class Writer : public ::testing::Test {
protected:
    kit::Screen screen;  // blanks in attribute 7
    Capture out;
    std::unique_ptr<term::AnsiWriter> writer;

    // A writer that has sent the blank screen, with the cursor hidden.
    void start(term::Colours colours = term::Colours::SIXTEEN) {
        writer = std::make_unique<term::AnsiWriter>(out, colours);
        screen.cursor.visible = false;
        writer->flush(screen);
    }
    void put(int row, int col, uint8_t ch, uint8_t attr = 7) {
        screen.cell[row][col] = kit::Cell{ch, attr};
        screen.dirty_rows |= 1u << row;
    }
    // What one flush sends (at most one write).
    std::string flush() {
        out.writes.clear();
        writer->flush(screen);
        EXPECT_LE(out.writes.size(), 1u);
        return out.writes.empty() ? "" : out.writes[0];
    }
};

TEST_F(Writer, FirstFlushPaintsEverythingInOneWrite) {
    writer = std::make_unique<term::AnsiWriter>(out, term::Colours::SIXTEEN);
    writer->flush(screen);
    ASSERT_EQ(out.writes.size(), 1u);
    const std::string& s = out.writes[0];
    EXPECT_EQ(s.rfind("\x1b[?7l\x1b[0m\x1b[H\x1b[2J", 0), 0u);  // auto-wrap off, cleared
    EXPECT_EQ(visible(s), std::string(kit::ROWS * kit::COLS, ' '));
    EXPECT_NE(s.find("\x1b[37;40m"), std::string::npos);
}

TEST_F(Writer, SendsOnlyWhatChanged) {
    start();
    EXPECT_EQ(flush(), "");  // nothing changed: no write at all
    put(5, 10, ' ');         // written again as it was
    EXPECT_EQ(flush(), "");
    EXPECT_EQ(screen.dirty_rows, 0u);

    put(5, 10, 'X');
    EXPECT_EQ(flush(), "\x1b[6;11HX");
    EXPECT_EQ(screen.dirty_rows, 0u);

    put(5, 11, 'Y');  // right after the last cell sent: no cursor move
    put(5, 12, 'Z');
    put(5, 20, 'W');  // further on the same row: a move forward
    EXPECT_EQ(flush(), "YZ\x1b[7CW");

    put(6, 0, 'A');
    put(7, 79, 'B');
    put(8, 0, 'C');  // after the last column the place is not trusted
    EXPECT_EQ(flush(), "\x1b[7HA\x1b[8;80HB\x1b[9HC");
}

TEST_F(Writer, TrustsTheDirtyRows) {
    start();
    screen.cell[3][3] = kit::Cell{'Q', 7};  // changed without marking its row
    EXPECT_EQ(flush(), "");
    screen.dirty_rows = 1u << 3;
    EXPECT_EQ(flush(), "\x1b[4;4HQ");
}

TEST_F(Writer, DrawsCodePage437AsUnicode) {
    start();
    const uint8_t chars[] = {0xC9, 0xCD, 0x01, 0x00, 0x7F, 0xFF, 0xB0, 0x82, 0xDB};
    for (int i = 0; i < 9; ++i) put(3, i, chars[i]);
    EXPECT_EQ(flush(), "\x1b[4H╔═☺ ⌂\u00a0░é█");
}

struct SgrCase {
    uint8_t attr;
    const char* sgr;  // from light grey on black, or from no attributes (monochrome)
};

void expect_sgr(term::Colours colours, const std::vector<SgrCase>& cases) {
    for (const SgrCase& c : cases) {
        kit::Screen screen;
        Capture out;
        term::AnsiWriter w(out, colours);
        screen.cursor.visible = false;
        w.flush(screen);
        out.writes.clear();
        screen.cell[0][1] = kit::Cell{'x', c.attr};
        screen.dirty_rows = 1;
        w.flush(screen);
        ASSERT_EQ(out.writes.size(), 1u);
        EXPECT_EQ(out.writes[0], std::string("\x1b[1;2H") + c.sgr + "x") << "attribute " << int(c.attr);
    }
}

TEST(WriterColours, SixteenColours) {
    expect_sgr(term::Colours::SIXTEEN, {
        {0x07, ""}, {0x01, "\x1b[34m"}, {0x04, "\x1b[31m"}, {0x06, "\x1b[33m"},
        {0x03, "\x1b[36m"}, {0x05, "\x1b[35m"}, {0x08, "\x1b[90m"}, {0x09, "\x1b[94m"},
        {0x0C, "\x1b[91m"}, {0x0E, "\x1b[93m"}, {0x0F, "\x1b[97m"}, {0x17, "\x1b[44m"},
        {0x47, "\x1b[41m"}, {0x4E, "\x1b[93;41m"}, {0x1E, "\x1b[93;44m"}, {0x71, "\x1b[34;47m"},
        {0xC7, "\x1b[5;41m"}, {0x87, "\x1b[5m"},
    });
}

TEST(WriterColours, MonochromeUsesBoldReverseBlinkUnderline) {
    expect_sgr(term::Colours::MONO, {
        {0x07, ""}, {0x0F, "\x1b[1m"}, {0x70, "\x1b[7m"}, {0x87, "\x1b[5m"},
        {0x8F, "\x1b[1;5m"}, {0xF0, "\x1b[5;7m"}, {0x01, "\x1b[4m"},
    });
}

TEST_F(Writer, SendsOnlyTheChangedAttributeFields) {
    start();
    put(5, 10, 'A', 0x1E);
    EXPECT_EQ(flush(), "\x1b[6;11H\x1b[93;44mA");
    put(5, 11, 'B', 0x1F);
    EXPECT_EQ(flush(), "\x1b[97mB");
    put(5, 12, 'C', 0xC7);
    EXPECT_EQ(flush(), "\x1b[5;37;41mC");
    put(5, 13, 'D', 0x07);
    put(5, 14, 'E', 0x07);
    EXPECT_EQ(flush(), "\x1b[25;40mDE");
}

TEST_F(Writer, CursorPlaceVisibilityAndShape) {
    writer = std::make_unique<term::AnsiWriter>(out, term::Colours::SIXTEEN);
    screen.cursor = kit::Cursor{3, 4, false, false};
    std::string first = flush();
    EXPECT_NE(first.find("\x1b[4 q"), std::string::npos);
    EXPECT_NE(first.find("\x1b[?25l"), std::string::npos);

    screen.cursor.visible = true;
    EXPECT_EQ(flush(), "\x1b[4;5H\x1b[?25h");
    screen.cursor.block = true;
    EXPECT_EQ(flush(), "\x1b[2 q");
    screen.cursor.col = 6;
    EXPECT_EQ(flush(), "\x1b[2C");
    screen.cursor.visible = false;
    EXPECT_EQ(flush(), "\x1b[?25l");
    screen.cursor.row = 20;  // moving a hidden cursor sends nothing
    EXPECT_EQ(flush(), "");
    put(0, 0, 'Z');  // after drawing, the visible cursor goes back to its place
    screen.cursor.visible = true;
    EXPECT_EQ(flush(), "\x1b[HZ\x1b[21;7H\x1b[?25h");
}

TEST_F(Writer, InvalidateRepaintsEverything) {
    start();
    put(1, 1, 'K', 0x4F);
    flush();
    writer->invalidate();
    std::string s = flush();
    EXPECT_EQ(s.rfind("\x1b[?7l\x1b[0m\x1b[H\x1b[2J", 0), 0u);
    std::string text = visible(s);
    EXPECT_EQ(text.size(), static_cast<size_t>(kit::ROWS * kit::COLS));
    EXPECT_EQ(text[kit::COLS + 1], 'K');
    EXPECT_NE(s.find("\x1b[?25l"), std::string::npos);  // the cursor is sent again too
}

}  // namespace

// How each kind of character reaches a terminal in UTF-8, through a VT100
// line-drawing set (switched with SO and SI here), without one, and in
// Latin-1: a row of ┌ ═ ╬ ▒ é ☺ A.
TEST(WriterGlyphs, EachCharacterSetDrawsTheRowItCan) {
    term::Glyphs vt100;
    vt100.utf8 = false;
    for (char c : std::string("lqknax")) vt100.acs[static_cast<int>(c)] = c;
    vt100.acs_on = "\x0e";
    vt100.acs_off = "\x0f";
    term::Glyphs plain;
    plain.utf8 = false;
    term::Glyphs latin1 = plain;
    latin1.latin1 = true;
    struct Case {
        const char* name;
        term::Glyphs glyphs;
        std::string row;
    };
    const Case cases[] = {
        {"UTF-8", term::Glyphs{}, "┌═╬▒é☺A"},
        {"line drawing", vt100, "\x0elqna\x0f??A"},
        {"ASCII", plain, "+-+#??A"},
        {"Latin-1", latin1, "+-+#\xe9?A"},
    };
    for (const Case& c : cases) {
        kit::Screen screen;
        Capture out;
        term::AnsiWriter writer(out, term::Colours::SIXTEEN, c.glyphs);
        screen.cursor.visible = false;
        writer.flush(screen);
        const uint8_t row[] = {0xDA, 0xCD, 0xCE, 0xB1, 0x82, 0x01, 'A'};
        for (int i = 0; i < 7; ++i) screen.cell[3][10 + i] = kit::Cell{row[i], 7};
        screen.dirty_rows |= 1u << 3;
        out.writes.clear();
        writer.flush(screen);
        ASSERT_EQ(out.writes.size(), 1u);
        EXPECT_EQ(visible(out.writes[0]), c.row) << c.name;
    }
}

// A terminal of 24 rows is sent the first 24 only, the cursor included.
TEST(WriterRows, LeavesOutTheRowsTheTerminalDoesNotHave) {
    kit::Screen screen;
    Capture out;
    term::AnsiWriter writer(out, term::Colours::SIXTEEN);
    writer.show_rows(24);
    screen.cell[23][0] = kit::Cell{'a', 7};
    screen.cell[24][0] = kit::Cell{'z', 7};
    screen.cursor = kit::Cursor{24, 5, true, false};
    writer.flush(screen);
    ASSERT_EQ(out.writes.size(), 1u);
    EXPECT_NE(out.writes[0].find('a'), std::string::npos);
    EXPECT_EQ(out.writes[0].find('z'), std::string::npos);
    EXPECT_EQ(out.writes[0].find("\x1b[25"), std::string::npos);
}
