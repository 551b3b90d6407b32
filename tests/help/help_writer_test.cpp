// Writing help text lines into the help window on the headless screen.
#include <gtest/gtest.h>

#include "help/help_writer.h"
#include "kit/window.h"
#include "support/headless.h"

using dalk::HelpLinks;
using dalk::HelpWriter;

namespace {

constexpr uint8_t TEXT = 71, WIN = 64;
// The window covers rows 5 to 21 and columns 5 to 74, which is 17 by 70 cells, and the border
// takes one on each side.
constexpr int TOP = 6, LEFT = 6, ROWS = 15, COLS = 68;  // the help window's interior

// The help window open on a fresh screen, and a writer in it.
struct HelpWindow {
    // The window needs the screen, and the writer writes into the open window, so the members
    // stand in this order.
    test::Headless screen;
    kit::WINDOW window = kit::WOPEN(5, 5, 21, 74, 0, WIN, WIN);
    HelpWriter out{TEXT, WIN};
    HelpLinks links;
    // The row is only noted down with the links and does not place the text, which goes where the
    // cursor stands. The text is passed without its length, so it ends at the first zero byte.
    void line(const std::string& text, int row = 0) { out.write_line(text.c_str(), row, links); }
    static std::string row(int r, int from = 0, int n = COLS) {
        return test::row_text(TOP + r, LEFT + from, LEFT + from + n - 1);
    }
    static uint8_t attr(int r, int c) { return test::attr_at(TOP + r, LEFT + c); }
    static std::pair<int, int> cursor() {
        return {kit::SCREEN.cursor.row - TOP, kit::SCREEN.cursor.col - LEFT};
    }
};

}  // namespace

// A TAB goes to the next multiple of 8, so from column 8 it goes to 16. An LF also returns to
// column 0. A backspace at column 0 goes to the end of the row above: after "\nX" the first one
// reaches (1, 0), the second (0, 67), and the Y written there wraps to (1, 0). At the top left
// corner a backspace does nothing.
TEST(HelpWriter, ControlCharactersMoveTheCursor) {
    struct Case {
        std::string text;
        int row;
        std::string shown;  // the start of that row
        std::pair<int, int> cursor;
    } cases[] = {
        {"AB\rC", 0, "CB", {0, 1}},
        {"AB\r\nC", 1, "C ", {1, 1}},
        {"AB\nC", 1, "C ", {1, 1}},
        {"A\tB", 0, "A       B ", {0, 9}},
        {"1234567\tB", 0, "1234567 B", {0, 9}},
        {"12345678\tB", 0, "12345678        B", {0, 17}},
        {"AB\bC", 0, "AC ", {0, 2}},
        {"\bA", 0, "A ", {0, 1}},
        {"\nX\b\bY", 0, std::string(COLS - 1, ' ') + "Y", {1, 0}},
        {"A\aB", 0, "AB ", {0, 2}},
        {std::string("AB\0CD", 5), 0, "AB  ", {0, 2}},
    };
    for (const Case& c : cases) {
        // A new window for each case, so the cursor starts at (0, 0) and the count of beeps at
        // zero.
        HelpWindow w;
        w.line(c.text);
        EXPECT_EQ(HelpWindow::row(c.row, 0, static_cast<int>(c.shown.size())), c.shown) << c.text;
        EXPECT_EQ(HelpWindow::cursor(), c.cursor) << c.text;
        EXPECT_EQ(w.screen.display.beeps, c.text == "A\aB" ? 1 : 0) << c.text;
    }
}

TEST(HelpWriter, AZeroByteKeepsTheNextLineOnTheSameRow) {
    HelpWindow w;
    // The zero byte hides the CR and LF after it, so the cursor stays at column 2. The length is
    // given because a plain literal would be cut at the zero.
    w.line(std::string("AB\0\r\n", 5));
    w.line("CD\r\n");
    EXPECT_EQ(HelpWindow::row(0, 0, 5), "ABCD ");
}

TEST(HelpWriter, TextIsWrittenInTheTextAttribute) {
    HelpWindow w;
    w.line("Hi");
    EXPECT_EQ(HelpWindow::attr(0, 0), TEXT);
    EXPECT_EQ(HelpWindow::attr(0, 2), WIN);
}

TEST(HelpWriter, AttributeCommandsWorkFromTheAttributeOfTheRun) {
    // 71 is 0x47: light grey on red.
    struct Case { std::string seq; uint8_t attr; } cases[] = {
        {"\x1B+", 0x48}, {"\x1B-", 0x46}, {"\x1B" "A\x1F", 0x1F},
        {"\x1B" "B\x12", 0x17}, {"\x1B" "B\xF0", 0x77},
        {"\x1B" "F\x0A", 0x42}, {"\x1B" "F\xF9", 0x41},
        {"\x1BI", 0x4F}, {"\x1BL", 0xC7}, {"\x1BX", 0x74},
        // A run works from the attribute it began with: the last wins...
        {"\x1BI\x1BL", 0xC7},
        // ... except that + and - change it.
        {"\x1B+\x1BI", 0x40}, {"\x1B+\x1B+", 0x49},
        // Two runs: the second starts from what the first left.
        {"\x1BI.\x1BX", 0x7C},
    };
    for (const Case& c : cases) {
        HelpWindow w;
        w.line(c.seq + "Z");
        // The Z is searched for because the case with two runs writes a dot before it.
        int col = static_cast<int>(HelpWindow::row(0).find('Z'));
        EXPECT_EQ(HelpWindow::attr(0, col), c.attr) << testing::PrintToString(c.seq);
    }
}

// The bright attribute is not turned off in the first line, yet the second starts from the text
// attribute again.
TEST(HelpWriter, EachLineStartsInTheTextAttribute) {
    HelpWindow w;
    w.line("\x1BIbold\r\n");
    w.line("plain");
    EXPECT_EQ(HelpWindow::attr(0, 0), 0x4F);
    EXPECT_EQ(HelpWindow::attr(1, 0), TEXT);
}

TEST(HelpWriter, CursorAndDrawingCommands) {
    // Some literals are split after \x1B because a letter from A to F would be read as another hex
    // digit. C sets the column and R the row, both counted from 0 inside the window, and R keeps
    // the column: X lands at (3, 2). D takes a character and a count.
    struct Case { std::string text; int row; std::string shown; } cases[] = {
        {"ab\x1B" "C\x05X", 0, "ab   X"},
        {"ab\x1B" "C\x7FX", 0, "abX"},  // past the interior: stays
        {"ab\x1BR\x03X", 3, "  X"},
        {"\x1B" "D*\x05!", 0, "*****!"},
        {"\x1BQ!", 0, "Q!"},  // not a command: the byte is written
        {"a\x1B", 0, "a "},   // cut short by the line's end
        {"a\x1B" "C", 0, "a "},
    };
    for (const Case& c : cases) {
        HelpWindow w;
        w.line(c.text);
        EXPECT_EQ(HelpWindow::row(c.row, 0, static_cast<int>(c.shown.size())), c.shown)
            << testing::PrintToString(c.text);
    }
}

TEST(HelpWriter, EraseCommands) {
    // Leaves three rows of ten x's with the cursor in the middle one, so each test can see what
    // was erased before, on and after the cursor's row. The new writer keeps nothing from writing
    // those rows.
    auto fill = [](HelpWindow& w) {
        for (int r = 0; r < 3; ++r) w.line(std::string(10, 'x') + "\r\n", r);
        kit::WGOTOXY(1, 4);
        w.out = HelpWriter(TEXT, WIN);
    };
    {
        HelpWindow w;
        fill(w);
        // EL clears from the cursor to the right edge, column 67, in the attribute set just before
        // it, and does not move the cursor.
        w.line("\x1B" "A\x1F\x1B" "EL");
        EXPECT_EQ(HelpWindow::row(1, 0, 10), "xxxx      ");
        EXPECT_EQ(HelpWindow::attr(1, 4), 0x1F);
        EXPECT_EQ(HelpWindow::attr(1, 67), 0x1F);
        EXPECT_EQ(HelpWindow::row(2, 0, 10), "xxxxxxxxxx");
        EXPECT_EQ(HelpWindow::cursor(), std::make_pair(1, 4));
    }
    {
        HelpWindow w;
        fill(w);
        // ES clears the rest of the cursor's row and the rows below it, down to row 14. No
        // attribute was set, so the text attribute is used.
        w.line("\x1B" "ES");
        EXPECT_EQ(HelpWindow::row(0, 0, 10), "xxxxxxxxxx");
        EXPECT_EQ(HelpWindow::row(1, 0, 10), "xxxx      ");
        EXPECT_EQ(HelpWindow::row(2, 0, 10), "          ");
        EXPECT_EQ(HelpWindow::attr(14, 0), TEXT);
        EXPECT_EQ(HelpWindow::cursor(), std::make_pair(1, 4));
    }
    {
        HelpWindow w;
        fill(w);
        // EW clears the whole interior and sends the cursor home. It uses the window's attribute
        // and not the 0x1F just set, which still holds for the y written afterwards.
        w.line("\x1B" "A\x1F\x1B" "EWy");
        EXPECT_EQ(HelpWindow::row(0, 0, 3), "y  ");
        EXPECT_EQ(HelpWindow::row(1, 0, 10), "          ");
        EXPECT_EQ(HelpWindow::attr(1, 0), WIN);
        EXPECT_EQ(HelpWindow::attr(0, 0), 0x1F);
    }
    {
        HelpWindow w;
        fill(w);
        w.line("\x1B" "EZ!");  // any other byte: nothing
        EXPECT_EQ(HelpWindow::row(1, 0, 10), "xxxx!xxxxx");
    }
}

TEST(HelpWriter, WrapsAtTheRightEdgeAndScrollsBelowTheLastRow) {
    HelpWindow w;
    // The 68 a's fill the row exactly, so the b is the first character to go to the next one.
    w.line(std::string(COLS, 'a') + "bc");
    EXPECT_EQ(HelpWindow::row(0), std::string(COLS, 'a'));
    EXPECT_EQ(HelpWindow::row(1, 0, 3), "bc ");
    EXPECT_EQ(HelpWindow::cursor(), std::make_pair(1, 2));

    HelpWindow s;
    for (int i = 0; i < ROWS; ++i) s.line("line " + std::to_string(i) + "\r\n", i);
    // The last line end scrolled the interior up by one: a blank last row.
    EXPECT_EQ(HelpWindow::row(0, 0, 7), "line 1 ");
    EXPECT_EQ(HelpWindow::row(ROWS - 2, 0, 8), "line 14 ");
    EXPECT_EQ(HelpWindow::row(ROWS - 1), std::string(COLS, ' '));
    EXPECT_EQ(HelpWindow::attr(ROWS - 1, 0), WIN);
    EXPECT_EQ(HelpWindow::cursor(), std::make_pair(ROWS - 1, 0));
    // A character in the last cell of the last row scrolls too.
    s.line(std::string(COLS, 'z'));
    EXPECT_EQ(HelpWindow::row(ROWS - 2), std::string(COLS, 'z'));
    EXPECT_EQ(HelpWindow::cursor(), std::make_pair(ROWS - 1, 0));
}

// A doubled caret is one caret of text, inside a link too: "^a^^b^" is a single link named a^b. In
// "^^^B^" the first two carets make the text and the third opens the link, at column 7. A caret
// that is not closed is dropped and makes no link.
TEST(HelpWriter, LinksAreMarkedWithSingleCarets) {
    struct Case {
        std::string text;
        std::string shown;
        std::vector<std::tuple<int, std::string>> links;  // column, text
    } cases[] = {
        {"See ^Search String^ for more.", "See Search String for more.", {{4, "Search String"}}},
        {"2^^3 is ^^ not a link", "2^3 is ^ not a link", {}},
        {"^A^ and ^^^B^", "A and ^B", {{0, "A"}, {7, "B"}}},
        {"^a^^b^", "a^b", {{0, "a^b"}}},
        {"open ^never closed", "open never closed", {}},
        // A TAB and each escape byte count one column.
        {"\tx ^L^", "        x L", {{3, "L"}}},
        {"\x1BIx ^L^", "x L", {{4, "L"}}},
    };
    for (const Case& c : cases) {
        HelpWindow w;
        // The row given is 3, yet the text is read back from row 0, where the cursor was. Only the
        // links carry the 3. Their column counts characters of the line, so after a TAB the L is
        // on the screen at 10 but noted at 3.
        w.line(c.text, 3);
        EXPECT_EQ(HelpWindow::row(0, 0, static_cast<int>(c.shown.size()) + 1), c.shown + " ") << c.text;
        // An ASSERT, so that a wrong count stops the test before the loop indexes past the
        // expected links.
        ASSERT_EQ(w.links.count, static_cast<int>(c.links.size())) << c.text;
        for (int i = 0; i < w.links.count; ++i) {
            EXPECT_EQ(w.links.link[i].row, 3);
            EXPECT_EQ(w.links.link[i].col, std::get<0>(c.links[static_cast<size_t>(i)])) << c.text;
            EXPECT_EQ(w.links.link[i].text, std::get<1>(c.links[static_cast<size_t>(i)])) << c.text;
        }
    }
}

TEST(HelpWriter, AtMostThirtyLinksAPage) {
    HelpWindow w;
    // Four rows of ten links make 40, but the table takes only the first 30. The last one kept is
    // the tenth on the third row, and the fourth row adds none.
    for (int r = 0; r < 4; ++r) w.line("^a^ ^b^ ^c^ ^d^ ^e^ ^f^ ^g^ ^h^ ^i^ ^j^\r\n", r);
    EXPECT_EQ(w.links.count, 30);
    EXPECT_EQ(w.links.link[29].row, 2);
}

TEST(HelpWriter, MessagesTakeCaretsAsText) {
    HelpWindow w;
    // A file name may hold carets, so a message must show them as they are and make no link of the
    // part between two of them. The "\n" starts the next row at column 0.
    w.out.write_message("C:\\A^B\\DALK.HLP\nnext");
    EXPECT_EQ(HelpWindow::row(0, 0, 15), "C:\\A^B\\DALK.HLP");
    EXPECT_EQ(HelpWindow::row(1, 0, 4), "next");
    EXPECT_EQ(w.links.count, 0);
}
