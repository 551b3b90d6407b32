// The window kit on the headless screen: windows, text, rules and their
// junctions, shadows, the window stack and the monochrome mapping.
#include <gtest/gtest.h>

#include <vector>

#include "kit/help_category.h"
#include "kit/window.h"
#include "support/headless.h"

using namespace kit;
using test::attr_at;
using test::char_at;
using test::row_text;

namespace {

std::vector<Cell> snapshot() {
    std::vector<Cell> cells;
    for (auto& row : SCREEN.cell)
        for (auto& c : row) cells.push_back(c);
    return cells;
}

}  // namespace

TEST(WindowKit, BorderedWindowDrawsBorderAndBlankInterior) {
    test::Headless h;
    EXPECT_EQ(WOPEN(2, 10, 6, 30, 1, 78, 79), 1);
    EXPECT_EQ(char_at(2, 10), 0xC9);
    EXPECT_EQ(char_at(2, 11), 0xCD);
    EXPECT_EQ(char_at(2, 30), 0xBB);
    EXPECT_EQ(char_at(4, 10), 0xBA);
    EXPECT_EQ(char_at(6, 10), 0xC8);
    EXPECT_EQ(char_at(6, 30), 0xBC);
    EXPECT_EQ(attr_at(2, 10), 78);
    EXPECT_EQ(char_at(3, 11), ' ');
    EXPECT_EQ(attr_at(3, 11), 79);
    EXPECT_EQ(attr_at(5, 29), 79);
    // The cursor stands on window (0, 0).
    EXPECT_EQ(SCREEN.cursor.row, 3);
    EXPECT_EQ(SCREEN.cursor.col, 11);
}

TEST(WindowKit, StyleFiveHasNoBorderAndIsAllInterior) {
    test::Headless h;
    EXPECT_NE(WOPEN(5, 5, 5, 20, 5, 78, 79), 0);
    EXPECT_EQ(active_window()->rows(), 1);
    EXPECT_EQ(active_window()->cols(), 16);
    WPRINTS(0, 0, 79, "X");
    EXPECT_EQ(char_at(5, 5), 'X');
    EXPECT_EQ(attr_at(5, 20), 79);
}

TEST(WindowKit, FailedOpensDrawNothing) {
    test::Headless h;
    auto before = snapshot();
    EXPECT_EQ(WOPEN(5, 5, 5, 20, 0, 78, 79), 0);  // a border needs two rows
    EXPECT_EQ(WOPEN(5, 5, 9, 5, 1, 78, 79), 0);   // and two columns
    EXPECT_EQ(WOPEN(5, 5, 9, 20, 6, 78, 79), 0);  // no such style
    EXPECT_EQ(WOPEN(5, 5, 9, 20, -1, 78, 79), 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(window_count(), 0);
    // Handles are numbered in the order of opening and never reused.
    EXPECT_EQ(WOPEN(0, 0, 3, 79, 0, 78, 79), 1);
    WCLOSE();
    EXPECT_EQ(WOPEN(0, 0, 3, 79, 0, 78, 79), 2);
}

TEST(WindowKit, ClosingPutsBackExactlyWhatWasCovered) {
    test::Headless h;
    WOPEN(0, 0, 24, 79, 5, 31, 31);
    WPRINTS(10, 10, 30, "under the box");
    auto before = snapshot();
    WOPEN(8, 5, 14, 40, 0, 78, 79);
    WPRINTS(1, 1, 79, "over it");
    WSHADOW(7);
    WCLOSE();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(window_count(), 1);
    EXPECT_EQ(WCLOSE(), 0);
    EXPECT_EQ(WCLOSE(), 1);  // with no window open nothing happens
    EXPECT_EQ(window_count(), 0);
}

TEST(WindowKit, ClosingRestoresTheCursorAndHelpCategoryOfTheWindowBelow) {
    test::Headless h;
    WOPEN(4, 0, 23, 79, 5, 31, 31);
    WHELPCAT(6);
    WGOTOXY(5, 25);
    WOPEN(14, 20, 17, 60, 1, 78, 79);
    set_help_category(0);
    WCLOSE();
    EXPECT_EQ(SCREEN.cursor.row, 9);
    EXPECT_EQ(SCREEN.cursor.col, 25);
    EXPECT_EQ(current_help_category(), 6);
}

TEST(WindowKit, PrintsClipAtTheInteriorAndCentreDropsRemainders) {
    test::Headless h;
    WOPEN(0, 0, 3, 79, 0, 78, 79);  // interior: 78 columns
    WPRINTS(0, 70, 79, "0123456789ABC");
    EXPECT_EQ(row_text(1, 71, 79), "01234567\xB3");
    EXPECT_EQ(WPRINTS(2, 0, 79, "X"), 1);  // row outside the interior
    EXPECT_EQ(WPRINTS(0, 78, 79, "X"), 1);
    WCENTERS(0, 79, "Quorvel Consulting Services");  // 27 characters
    EXPECT_EQ(row_text(1, 27, 53), "Quorvel Consulting Services");
    WCENTERS(1, 71, "Search and Replace Utility  v1.1");  // 32 characters
    EXPECT_EQ(row_text(2, 24, 55), "Search and Replace Utility  v1.1");
    EXPECT_EQ(attr_at(2, 24), 71);
    std::string exact(78, 'e'), wider(79, 'w');
    WCENTERS(1, 79, exact.c_str());
    EXPECT_EQ(row_text(2, 1, 78), exact);
    EXPECT_EQ(WCENTERS(0, 79, wider.c_str()), 1);
    EXPECT_EQ(char_at(1, 1), ' ');
}

TEST(WindowKit, CrossingRulesOfOneStyleJoinAndOfTwoStylesDoNot) {
    test::Headless h;
    WOPEN(0, 0, 24, 79, 5, 31, 31);
    WHLINE(5, 0, 20, 0, 31);
    WVLINE(0, 10, 10, 0, 31);
    EXPECT_EQ(char_at(5, 10), 0xC5);  // ┼ where the second rule crosses
    EXPECT_EQ(char_at(0, 10), 0xB3);  // nothing joins its ends
    EXPECT_EQ(char_at(9, 10), 0xB3);
    WHLINE(15, 0, 20, 1, 31);
    WVLINE(10, 12, 10, 0, 31);
    EXPECT_EQ(char_at(15, 12), 0xB3);  // single across double: no junction
    // A rule ending on another gives a tee, a corner at a corner.
    WHLINE(20, 30, 5, 0, 31);
    WVLINE(20, 34, 3, 0, 31);
    EXPECT_EQ(char_at(20, 34), 0xBF);  // ┐: only the left joins the first cell
    WVLINE(17, 30, 4, 0, 31);
    EXPECT_EQ(char_at(20, 30), 0xC0);  // └ at the rule's last cell
}

TEST(WindowKit, RuleJoinsABorderOfTheSameSide) {
    test::Headless h;
    WOPEN(5, 10, 15, 40, 0, 78, 79);
    WHLINE(3, 0, 29, 0, 31);  // the whole interior width
    EXPECT_EQ(char_at(9, 10), 0xC3);  // ├ on the left border
    EXPECT_EQ(char_at(9, 40), 0xB4);  // ┤ on the right border
    EXPECT_EQ(attr_at(9, 10), 31);
    EXPECT_EQ(char_at(9, 11), 0xC4);
    EXPECT_EQ(char_at(9, 39), 0xC4);
    WVLINE(0, 5, 9, 0, 31);
    EXPECT_EQ(char_at(5, 16), 0xC2);   // ┬ on the top border
    EXPECT_EQ(char_at(15, 16), 0xC1);  // ┴ on the bottom border
    EXPECT_EQ(char_at(9, 16), 0xC5);
    // A double rule in a single-line window does not touch the border.
    WHLINE(6, 0, 29, 1, 31);
    EXPECT_EQ(char_at(12, 10), 0xB3);
    EXPECT_EQ(char_at(12, 11), 0xCD);
}

TEST(WindowKit, RuleStopsAtTheFirstCellOutsideTheInterior) {
    test::Headless h;
    WOPEN(5, 10, 8, 20, 0, 78, 79);  // interior 2 x 9
    WHLINE(0, 5, 10, 0, 31);
    // The last cell drawn lies in the last interior column: it joins the border.
    EXPECT_EQ(row_text(6, 16, 20), std::string("\xC4\xC4\xC4\xC4\xB4"));
    EXPECT_EQ(WHLINE(0, 0, 3, 7, 31), 1);  // no such style
    EXPECT_EQ(char_at(6, 11), ' ');
}

TEST(WindowKit, ShadowTwiceIsOnceAndKeepsBlink) {
    test::Headless h;
    WOPEN(0, 0, 24, 79, 5, 31, 31);
    WPRINTS(18, 30, 0x9E, "B");  // a blinking cell under the shadow's row
    auto before = snapshot();
    WOPEN(13, 24, 17, 70, 0, 78, 78);
    WSHADOW(7);
    auto once = snapshot();
    WSHADOW(7);
    EXPECT_EQ(snapshot(), once);
    EXPECT_EQ(attr_at(14, 71), 7);
    EXPECT_EQ(attr_at(17, 72), 7);
    EXPECT_EQ(attr_at(13, 71), 31);  // the first row casts no shadow beside it
    EXPECT_EQ(attr_at(18, 25), 31);
    EXPECT_EQ(attr_at(18, 26), 7);
    EXPECT_EQ(attr_at(18, 72), 7);
    EXPECT_EQ(attr_at(18, 30), 0x87);
    EXPECT_EQ(char_at(18, 30), 'B');
    WSHADOFF();
    WSHADOFF();
    WCLOSE();
    EXPECT_EQ(snapshot(), before);
}

TEST(WindowKit, CursorHideAndShowHaveNoCount) {
    test::Headless h;
    set_cursor_block(true);
    HIDECUR();
    HIDECUR();
    EXPECT_FALSE(SCREEN.cursor.visible);
    SHOWCUR();
    EXPECT_TRUE(SCREEN.cursor.visible);
    EXPECT_TRUE(SCREEN.cursor.block);
}

TEST(WindowKit, ClearScreenTakesTheAttributeUnderTheCursor) {
    test::Headless h;
    WOPEN(0, 0, 24, 79, 5, 0x1F, 0x1F);
    WGOTOXY(3, 3);
    CLRSCRN();
    EXPECT_EQ(attr_at(24, 79), 0x1F);
    EXPECT_EQ(SCREEN.cursor.row, 0);
    EXPECT_EQ(SCREEN.cursor.col, 0);
}

TEST(WindowKit, WaitKeyThrowsAwayTypedAheadKeysButNotQueuedOnes) {
    test::Headless h;
    h.keys.type({key::ENTER, key::TAB});
    KBPUT(key_for_char('q'));
    EXPECT_EQ(WAITKEY(), 'q');
    EXPECT_EQ(h.keys.discarded, 2u);
    h.keys.type(key::ENTER);
    h.keys.on_empty = [&] { h.keys.type(key::F1); };  // typed while it waits
    EXPECT_EQ(WAITKEY(), 0);  // a key without a character
    EXPECT_EQ(h.keys.discarded, 3u);
}

TEST(MonochromeMapping, TableOfTheAttributesInUse) {
    struct Case {
        uint8_t attr, mono;
    } cases[] = {
        {7, 7},      {23, 7},   {27, 15},  {30, 15},   {31, 15},   {64, 7},
        {71, 7},     {78, 15},  {79, 15},  {113, 112}, {199, 135}, {0x28, 0x70},
        {0x38, 0x70}, {0x68, 0x70}, {0x08, 0x07}, {0x18, 0x07}, {0x88, 0x87},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mono_attr(c.attr), c.mono) << int(c.attr);
        EXPECT_EQ(mono_attr(mono_attr(c.attr)), c.mono) << int(c.attr);
    }
}

TEST(MonochromeMapping, AppliesToEveryWindowOperationOnAMonochromeDisplay) {
    test::Headless h(true);
    ASSERT_TRUE(is_monochrome());
    WOPEN(14, 25, 17, 55, 1, 78, 79);
    EXPECT_EQ(attr_at(14, 25), 15);
    EXPECT_EQ(attr_at(15, 26), 15);
    WPRINTS(1, 0, 199, "Press");
    EXPECT_EQ(attr_at(16, 26), 135);
    WOPEN(0, 0, 1, 10, 5, 113, 113);
    EXPECT_EQ(attr_at(0, 0), 112);
}
