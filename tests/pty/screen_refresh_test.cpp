// What reaches a real terminal of a screen that changes faster than the
// terminal is refreshed: a change held back by the rate limit arrives while
// the program only goes on polling keys, a state taken into the display
// (a copy-back's box) stays in the terminal's byte stream though it is
// gone before the period ends, and a Replace over many small files shows
// the box of every one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "kit/keyboard.h"
#include "kit/screen.h"
#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"
#include "term/terminal.h"

namespace fs = std::filesystem;

namespace {

void put_text(int row, int col, const std::string& text) {
    for (char c : text) kit::put_cell(row, col++, static_cast<uint8_t>(c), 0x07);
    kit::notify_display();
}

// The program's own pieces on the terminal: draw runs once the terminal
// is started, then keys are polled as a run polls them between records,
// with no further change, until a key arrives.
pty::Options drawing(const std::function<void()>& draw) {
    pty::Options o;
    o.main = [draw] {
        const char* failure = nullptr;
        if (!term::start(&failure)) return 3;
        kit::screen_clear(0x07);
        kit::screen_show();  // the period of the rate limit begins here
        draw();
        while (!kit::KBMHIT()) {
        }
        term::stop(false);
        return 0;
    };
    return o;
}

// Plays bytes into a fresh terminal of 80x25 and calls look before each
// escape sequence and at the end: at every moment between two of them.
void replay(const std::string& bytes, const std::function<void(const pty::VtScreen&)>& look) {
    pty::VtScreen vt(kit::ROWS, kit::COLS);
    size_t from = 0;
    for (size_t esc; (esc = bytes.find('\x1b', from + 1)) != std::string::npos; from = esc) {
        vt.feed(bytes.data() + from, esc - from);
        look(vt);
    }
    vt.feed(bytes.data() + from, bytes.size() - from);
    look(vt);
}

}  // namespace

TEST(ScreenRefresh, AChangeHeldBackArrivesWhileTheProgramOnlyPollsKeys) {
    pty::Program p(drawing([] {
        put_text(0, 0, "first");
        put_text(0, 0, "FINAL");  // within the period: held back
    }));
    ASSERT_TRUE(p.wait_until([&] { return p.screen().row_text(0).rfind("FINAL", 0) == 0; }))
        << p.screen().row_text(0);
    p.send("x");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(ScreenRefresh, EveryStateKeptReachesTheByteStreamThoughItIsGoneAtOnce) {
    constexpr int STATES = 200;
    pty::Program p(drawing([] {
        for (int i = 0; i < STATES; ++i) {
            put_text(15, 10, "Box " + std::to_string(1000 + i));
            kit::screen_keep();
            put_text(15, 10, "        ");
        }
        put_text(0, 0, "done");
    }));
    ASSERT_TRUE(p.wait_for_text("done"));
    std::vector<bool> seen(STATES);
    replay(p.output(), [&](const pty::VtScreen& vt) {
        const std::string row = vt.row_text(15);
        const size_t at = row.find("Box 1");
        if (at != std::string::npos && at + 8 <= row.size()) {
            const int i = std::atoi(row.c_str() + at + 4) - 1000;
            if (i >= 0 && i < STATES) seen[size_t(i)] = true;
        }
    });
    for (int i = 0; i < STATES; ++i) EXPECT_TRUE(seen[size_t(i)]) << "state " << i;
    EXPECT_EQ(p.screen().row_text(15).find("Box"), std::string::npos);
    p.send("x");
    EXPECT_EQ(p.wait_exit(), 0);
}

// Each of 300 small files, each rewritten within far less than a refresh
// period: the terminal's byte stream shows the "Updating: " box over every
// one, and ends with the screen of the finished run.
TEST(ScreenRefresh, AReplaceOverManySmallFilesShowsTheBoxOfEach) {
    constexpr int FILES = 300;
    pty::Program p;
    for (int i = 0; i < FILES; ++i)
        test::write_file(fs::path(p.dir()) / ("F" + std::to_string(1000 + i) + ".TXT"), "a line with ABC\n");
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit", 20000));
    ASSERT_TRUE(pty::fill_form(p, pty::replacing("ABC", "XYZ")));
    ASSERT_TRUE(p.wait_for_text("Operation completed", 30000)) << p.screen().text();
    std::vector<bool> seen(FILES);
    replay(p.output(), [&](const pty::VtScreen& vt) {
        const std::string row = vt.row_text(15);
        const size_t at = row.find("Updating: F1");
        if (at != std::string::npos && row.compare(at + 15, 4, ".TXT") == 0) {
            const int i = std::atoi(row.c_str() + at + 11) - 1000;
            if (i >= 0 && i < FILES) seen[size_t(i)] = true;
        }
    });
    for (int i = 0; i < FILES; ++i) EXPECT_TRUE(seen[size_t(i)]) << "F" << 1000 + i << ".TXT";
    const std::string panel = p.screen().text();
    EXPECT_NE(panel.find("300"), std::string::npos) << panel;
    EXPECT_EQ(p.screen().row_text(15).find("Updating: "), std::string::npos);
    p.send_key("Enter");
    ASSERT_TRUE(p.wait_until([&] { return !p.screen().contains(pty::PROMPT); }));
    p.send_key("ESC");
    EXPECT_EQ(p.wait_exit(), 0);
}
