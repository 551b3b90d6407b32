// The message box: its geometry for messages of every length, the prompt,
// the wait for a key and what it leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "dialogue/message_box.h"
#include "dialogue/main_loop.h"
#include "kit/keyboard.h"
#include "kit/window.h"
#include "shared/run_state.h"
#include "support/headless.h"

using test::attr_at;
using test::char_at;
using test::row_text;

namespace {
struct Seen {
    int left = -1, right = -1, text_col = -1, prompt_col = -1;
    std::string text;
};

// Shows the box and reads its geometry while it waits for the key.
Seen show(test::Headless& h, const std::string& message) {
    Seen seen;
    h.keys.on_empty = [&] {
        // Neither scan stops at its first hit: this one ends on the rightmost 0xC9, the next on
        // the leftmost 0xBB.
        for (int c = 0; c < 80; ++c)
            if (char_at(14, c) == 0xC9) seen.left = c;
        for (int c = 79; c >= 0; --c)
            if (char_at(14, c) == 0xBB) seen.right = c;
        std::string row = row_text(15);
        size_t first = row.find_first_not_of(' ', seen.left + 1);
        seen.text_col = static_cast<int>(first);
        // Cuts the blanks between text and border by searching inward from both sides. For 19
        // letters in a box from 25 to 55 the searches stop at 31 and 49, and 49 - 31 + 1 gives the
        // 19 back.
        seen.text = row.substr(first, row.find_last_not_of(' ', seen.right - 1) - first + 1);
        seen.prompt_col = static_cast<int>(row_text(16).find("Press any key to continue"));
        h.keys.on_empty = nullptr;
        h.keys.type(kit::key::ENTER);
    };
    // The callback reads the screen from inside this call, because the box is gone from the screen
    // once it returns.
    dalk::message_box(message.c_str());
    return seen;
}
}  // namespace

// The box is four columns wider than its message, a border and a blank on either side, but at
// least 31 wide to hold the prompt. 28 letters give 32 columns, 24 to 55. 19 and 27 letters both
// give 31, and the odd spare column goes to the left: 25 before the box, 24 behind it.
TEST(MessageBox, WidthsAndColumns) {
    struct Case {
        int length, left, right;
    } cases[] = {
        {19, 25, 55}, {27, 25, 55}, {28, 24, 55}, {49, 14, 66}, {76, 0, 79},
    };
    for (const Case& c : cases) {
        test::Headless h;
        std::string message(static_cast<size_t>(c.length), 'm');
        Seen seen = show(h, message);
        EXPECT_EQ(seen.left, c.left) << c.length;
        EXPECT_EQ(seen.right, c.right) << c.length;
        EXPECT_EQ(seen.text, message);
    }
}

TEST(MessageBox, OperationCompletedAndItsPrompt) {
    test::Headless h;
    Seen seen = show(h, "Operation completed");
    EXPECT_EQ(seen.text_col, 31);
    EXPECT_EQ(seen.prompt_col, 28);
    Seen binary = show(h, "File appears to be binary and cannot be processed");
    EXPECT_EQ(binary.text_col, 16);
}

// The message has 86 characters, ten more than fit. The 16 before the name stay, three dots
// follow, and the last 57 of the name fill the rest: 16 + 3 + 57 = 76.
TEST(MessageBox, ALongerMessageStaysOnTheScreenWithTheEndOfItsPath) {
    test::Headless h;
    std::string name = "C:\\HOME\\USER\\PROJECTS\\CLIENTS\\ARCHIVE\\LETTERS\\OLD\\NOTES\\MINUTES.TXT   ";
    std::string message = "Unable to open: " + name;
    ASSERT_GT(message.size(), 76u);
    Seen seen = show(h, message);
    EXPECT_EQ(seen.left, 0);
    EXPECT_EQ(seen.right, 79);
    EXPECT_EQ(seen.text.substr(0, 19), "Unable to open: ...");
    EXPECT_EQ(seen.text.size(), 73u);  // 76 characters, the last three blanks
    EXPECT_EQ(seen.text.substr(seen.text.size() - 17), "NOTES\\MINUTES.TXT");
}

TEST(MessageBox, WaitsOnceAndLeavesTheScreenAndAVisibleCursor) {
    test::Headless h;
    dalk::reset_run_state();
    dalk::start_up();
    std::vector<kit::Cell> before(&kit::SCREEN.cell[0][0], &kit::SCREEN.cell[0][0] + 25 * 80);
    // Hidden beforehand, so the visible cursor checked at the end cannot be left over from the
    // start.
    kit::HIDECUR();
    // A key queued before the box opens answers it at once; keys typed
    // ahead on the keyboard are thrown away.
    h.keys.type(kit::key::TAB);
    kit::KBPUT(kit::key::ESC);
    dalk::message_box("You must specify a file spec");
    EXPECT_EQ(h.keys.discarded, 1u);
    std::vector<kit::Cell> after(&kit::SCREEN.cell[0][0], &kit::SCREEN.cell[0][0] + 25 * 80);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(kit::SCREEN.cursor.visible);
}

TEST(MessageBox, PromptBlinksLightGreyOnRed) {
    test::Headless h;
    h.keys.on_empty = [&] {
        int col = static_cast<int>(row_text(16).find("Press"));
        // 199 is 0xC7: the blink bit, background 4 (red) and foreground 7. 79 and 78 are the same
        // red without blinking, under foregrounds 15 and 14.
        EXPECT_EQ(attr_at(16, col), 199);
        EXPECT_EQ(attr_at(15, 26), 79);
        EXPECT_EQ(attr_at(14, 25), 78);
        EXPECT_FALSE(kit::SCREEN.cursor.visible);
        h.keys.on_empty = nullptr;
        h.keys.type(kit::key::ENTER);
    };
    dalk::message_box("Operation completed");
}
