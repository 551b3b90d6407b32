// The kit's menus apart from the choice menus: definitions it refuses,
// texts cut to the bar, and the quick-select cell.
#include <gtest/gtest.h>

#include "support/form_fixture.h"
#include "kit/menu.h"

using namespace kit;

namespace {

void noop() {}

TEST(MenuKit, RefusesWhatItDoesNotOffer) {
    test::Headless h;
    EXPECT_EQ(WMENUGET(), -1);  // no menu
    EXPECT_EQ(WMENUITEM(0, 0, "A", 'A', 0, 0, nullptr, 0, 0), 1);
    WMENUBEG(5, 5, 8, 30, 0, 78, 78, nullptr);
    EXPECT_EQ(WMENUEND(0, 2, 10, 1, 71, 79, 0, 113), 1);  // no item
    EXPECT_EQ(WMENUITEM(0, 0, "A", 'A', 0, 1, nullptr, 0, 0), 1);
    EXPECT_EQ(WMENUITEM(0, 0, "A", 'A', 0, 0, noop, 0, 0), 1);
    EXPECT_EQ(WMENUITEM(0, 0, "A", 'A', 0, 0, nullptr, key::F1, 0), 1);
    EXPECT_EQ(WMENUITEM(0, 0, "A", 'A', 7, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(WMENUEND(7, 1, 10, 1, 71, 79, 0, 113), 1);  // not a vertical menu
    EXPECT_EQ(WMENUGET(), -1);                          // not ended
    EXPECT_EQ(window_count(), 0);
}

TEST(MenuKit, CutsTextsToTheBarAndMarksTheFirstQuickSelectCell) {
    test::Headless h;
    WMENUBEG(5, 5, 8, 30, 0, 78, 78, nullptr);
    WMENUITEM(0, 0, "first item", 'f', 10, 0, nullptr, 0, 3);
    WMENUITEM(1, 2, "eXit the program now", 'x', 20, 0, nullptr, 0, 4);
    WMENUEND(10, 2, 8, 2, 71, 79, 0, 113);
    formtest::Stops stops(h, {}, key::ENTER);
    EXPECT_EQ(WMENUGET(), 10);
    const formtest::Seen& s = stops.first();
    EXPECT_EQ(s.text(6, 6, 8), "  first ");
    EXPECT_EQ(s.text(7, 8, 8), "  eXit t");
    EXPECT_EQ(s.attr(7, 10), 71);
    EXPECT_EQ(s.attr(7, 11), 79);  // the X, matched without regard to case
    EXPECT_EQ(s.attr(6, 8), 113);  // under the bar the whole item is the bar
    EXPECT_EQ(s.help, 3);
    EXPECT_EQ(window_count(), 0);
    EXPECT_EQ(test::char_at(5, 5), ' ');  // closed: the screen is back
}

TEST(MenuKit, AQuickSelectMatchingOnlyTheBarsItemChoosesIt) {
    test::Headless h;
    WMENUBEG(5, 5, 8, 30, 0, 78, 78, nullptr);
    WMENUITEM(0, 0, "Alpha", 'A', 1, 0, nullptr, 0, 0);
    WMENUITEM(1, 0, "Beta", 'B', 2, 0, nullptr, 0, 0);
    WMENUEND(2, 2, 10, 1, 71, 79, 0, 113);
    h.keys.type(key_for_char('b'));
    EXPECT_EQ(WMENUGET(), 2);
}

}  // namespace
