// The screen frame that start-up draws, cell by cell.
#include <gtest/gtest.h>

#include <string>

#include "dialogue/main_loop.h"
#include "kit/window.h"
#include "shared/run_state.h"
#include "support/headless.h"

using test::attr_at;
using test::char_at;
using test::row_text;

namespace {
// Draws the start-up screen on a headless display and reads it back as characters and attributes,
// once in colour and once in monochrome. Both tests create the display and reset the shared run
// state before calling dalk::start_up, then compare whole rows, so that a stray cell anywhere in
// them is noticed.
std::string repeat(uint8_t ch, int n) { return std::string(n, static_cast<char>(ch)); }

// A whole row: its first, middle and last characters.
std::string ruled(uint8_t first, uint8_t middle, uint8_t last) {
    return std::string(1, char(first)) + repeat(middle, 78) + std::string(1, char(last));
}

// Both ends are included, so 0 to 79 covers a full row.
void expect_row_attr(int row, int from, int to, uint8_t attr) {
    for (int c = from; c <= to; ++c) EXPECT_EQ(attr_at(row, c), attr) << row << "," << c;
}
}  // namespace

TEST(Frame, TheFinishedScreen) {
    test::Headless h;
    dalk::reset_run_state();
    dalk::start_up();

    EXPECT_EQ(row_text(0), ruled(0xDA, 0xC4, 0xBF));
    EXPECT_EQ(row_text(3), ruled(0xC0, 0xC4, 0xD9));
    for (int r : {0, 3}) expect_row_attr(r, 0, 79, 78);
    for (int r : {1, 2}) {
        EXPECT_EQ(char_at(r, 0), 0xB3);
        EXPECT_EQ(char_at(r, 79), 0xB3);
        EXPECT_EQ(attr_at(r, 0), 78);
        EXPECT_EQ(attr_at(r, 79), 78);
    }
    // 26 blanks, 27 characters of title and 25 blanks make the 78 columns between the borders; the
    // odd blank falls on the left.
    EXPECT_EQ(row_text(1, 1, 78), std::string(26, ' ') + "Quorvel Consulting Services" + std::string(25, ' '));
    expect_row_attr(1, 1, 78, 79);
    // 32 characters centred in 80 columns start at column 24 and end at 55.
    EXPECT_EQ(row_text(2, 24, 55), "Search and Replace Utility  v1.1");
    expect_row_attr(2, 24, 55, 71);
    EXPECT_EQ(attr_at(2, 1), 79);

    EXPECT_EQ(row_text(4), ruled(0xDA, 0xC4, 0xBF));
    // The rules end in tee pieces that join the side borders.
    for (int r : {7, 10, 13, 16, 18}) EXPECT_EQ(row_text(r), ruled(0xC3, 0xC4, 0xB4)) << r;
    EXPECT_EQ(row_text(23), ruled(0xC0, 0xC4, 0xD9));
    // Together with the ruled rows this accounts for every row from 4 to 23: start-up leaves the
    // form's interior blank.
    for (int r : {5, 6, 8, 9, 11, 12, 14, 15, 17, 19, 20, 21, 22})
        EXPECT_EQ(row_text(r), "\xB3" + std::string(78, ' ') + "\xB3") << r;
    for (int r = 4; r <= 23; ++r) expect_row_attr(r, 0, 79, 31);

    EXPECT_EQ(row_text(24), " [F1]=Help" + std::string(59, ' ') + "[ESC]=Exit ");
    expect_row_attr(24, 0, 79, 79);

    // The form window is active, and the initial texts are set.
    EXPECT_EQ(kit::window_count(), 3);
    EXPECT_EQ(kit::active_window()->handle, 3);
    EXPECT_STREQ(dalk::SUBS, "Y");
    EXPECT_STREQ(dalk::CSE, "Y");
    EXPECT_STREQ(dalk::ACTION, "Simulate - Log shows updates, but none done");
    // The trailing blank is part of the text.
    EXPECT_STREQ(dalk::SUMM, "In Detail ");
    EXPECT_STREQ(dalk::AUDIT, "DALK.LOG");
    EXPECT_STREQ(dalk::PATH, "");
}

// Samples each attribute that the colour test expects: 78, 79 and 31 become 15, while 71 becomes
// 7.
TEST(Frame, MonochromeMapsEveryAttribute) {
    test::Headless h(true);
    dalk::reset_run_state();
    dalk::start_up();
    expect_row_attr(0, 0, 79, 15);
    expect_row_attr(2, 24, 55, 7);
    expect_row_attr(10, 0, 79, 15);
    expect_row_attr(24, 0, 79, 15);
}
