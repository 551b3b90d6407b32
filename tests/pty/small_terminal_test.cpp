// The notice of a terminal too small for the screen, as it shows at a width
// where the sentence does not fit on one line: broken between words.
#include <gtest/gtest.h>

#include <string>

#include "pty/pty_harness.h"

namespace {

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

}  // namespace

TEST(SmallTerminal, TheNoticeBreaksItsLinesBetweenWords) {
    struct Case { int cols; std::string lines[3]; } cases[] = {
        {70, {"DALK needs a terminal of at least 80x24; this one is 70x25. Please", "enlarge it.",
              "(Ctrl-C quits.)"}},
        {40, {"DALK needs a terminal of at least 80x24;", "this one is 40x25. Please enlarge it.",
              "(Ctrl-C quits.)"}},
    };
    for (const Case& c : cases) {
        pty::Options o;
        o.cols = c.cols;
        pty::Program p(o);
        ASSERT_TRUE(p.wait_for_text("(Ctrl-C quits.)")) << p.screen().text();
        for (int row = 0; row < 3; ++row) EXPECT_EQ(trimmed(p.screen().row_text(row)), c.lines[row]) << c.cols;
        p.resize(25, 80);
        ASSERT_TRUE(p.wait_for_text("[ESC]=Exit")) << p.screen().text();
        p.send_key("ESC");
        EXPECT_EQ(p.wait_exit(), 0);
    }
}
