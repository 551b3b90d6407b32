// The whole program as a user meets it, in an 80x25 pseudo-terminal: filling
// in the form, choosing from its menus, a failed check, a Replace run, help.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace {

using pty::PROMPT;
using test::read_file;
using test::write_file;

// The screen's text from a cell on, as many cells as asked.
std::string cells(const pty::VtScreen& s, int row, int col, int n) {
    std::string text;
    for (int c = col; c < col + n; ++c) text += static_cast<char>(s.cp437_at(row, c));
    return text;
}

// Types text and keys; the program takes them in order, and each check
// that follows waits for what they did.
void type(pty::Program& p, const std::string& text) { p.send(text); }
void key(pty::Program& p, const char* name) { p.send_key(name); }

bool cursor_at(pty::Program& p, int row, int col) {
    return p.wait_until([&] {
        pty::VtScreen::Cursor c = p.screen().cursor();
        return c.visible && c.row == row && c.col == col;
    });
}

void answer_box(pty::Program& p) {
    ASSERT_TRUE(p.wait_for_text(PROMPT)) << p.screen().text();
    key(p, "Enter");
    ASSERT_TRUE(p.wait_until([&] { return !p.screen().contains(PROMPT); }));
}

}  // namespace

TEST(Session, AUserFillsTheFormRunsReplaceAndSeesTheValuesAgain) {
    pty::Program p;
    write_file(p.dir() + "/notes.txt", "first line\nLine ABC and ABC\n");
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    ASSERT_TRUE(cursor_at(p, 5, 25));  // Path For Files, empty: the current directory
    key(p, "Tab");
    key(p, "Tab");                     // Include Sub-dirs keeps its Y
    type(p, "*.txt");                  // turned to upper case as typed
    for (int i = 0; i < 3; ++i) key(p, "Tab");
    type(p, "ABC");
    key(p, "Tab");
    type(p, "3");                      // over " 0" gives "30"; Enter leaves " 3"
    key(p, "Enter");
    // The action menu pops with the bar on Simulate; R chooses Replace.
    ASSERT_TRUE(p.wait_for_text("Replace - Files WILL be updated"));
    ASSERT_EQ(p.screen().cp437_at(13, 24), 0xDA);
    type(p, "R");
    ASSERT_TRUE(cursor_at(p, 12, 25));  // on to the audit file name
    EXPECT_EQ(cells(p.screen(), 11, 25, 44), "Replace - Files WILL be updated" + std::string(13, ' '));
    key(p, "Tab");                      // the detail menu: Enter keeps In Detail
    ASSERT_TRUE(p.wait_until([&] { return p.screen().cp437_at(14, 62) == 0xDA; }));
    key(p, "Enter");
    ASSERT_TRUE(cursor_at(p, 14, 25));
    type(p, "XYZ");
    key(p, "Tab");
    type(p, "3");
    key(p, "Enter");
    ASSERT_TRUE(cursor_at(p, 17, 25));
    key(p, "Enter");                    // Enter in the last field completes the form

    ASSERT_TRUE(p.wait_for_text("Operation completed")) << p.screen().text();
    EXPECT_EQ(read_file(p.dir() + "/notes.txt"), "first line\r\nLine XYZ and XYZ\r\n");
    std::string log = read_file(p.dir() + "/DALK.LOG");
    EXPECT_NE(log.find("     [2       ] From: Line ABC and ABC\r\n"
                       "                  To: Line XYZ and XYZ\r\n"),
              std::string::npos) << log;
    EXPECT_NE(p.screen().row_text(19).find("NOTES.TXT"), std::string::npos);
    answer_box(p);

    // The next form shows the values just used, the strings padded to their lengths.
    ASSERT_TRUE(cursor_at(p, 5, 25));
    EXPECT_EQ(cells(p.screen(), 6, 25, 12), "*.TXT       ");
    EXPECT_EQ(cells(p.screen(), 8, 25, 4), "ABC ");
    EXPECT_EQ(cells(p.screen(), 9, 25, 2), " 3");
    EXPECT_EQ(cells(p.screen(), 11, 25, 31), "Replace - Files WILL be updated");
    EXPECT_EQ(cells(p.screen(), 14, 25, 4), "XYZ ");
    key(p, "ESC");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(Session, AFailedCheckBringsTheCursorToTheFieldAtFault) {
    pty::Program p;
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    key(p, "Ctrl-Enter");  // no file spec yet
    ASSERT_TRUE(p.wait_for_text("You must specify a file spec"));
    answer_box(p);
    ASSERT_TRUE(cursor_at(p, 6, 25));  // the first file spec
    type(p, "*.TXT");
    key(p, "Ctrl-Enter");  // no search string
    ASSERT_TRUE(p.wait_for_text("You must specify a source string"));
    answer_box(p);
    ASSERT_TRUE(cursor_at(p, 8, 25));
    type(p, "ABC");
    key(p, "Ctrl-Enter");  // the length left at 0
    ASSERT_TRUE(p.wait_for_text("Search string length greater than search string"));
    answer_box(p);
    ASSERT_TRUE(cursor_at(p, 9, 25));
    EXPECT_EQ(cells(p.screen(), 9, 25, 2), " 3");  // corrected, right-justified
    key(p, "ESC");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(Session, HelpOnTheSearchStringPagesAndLeavesTheFormAsItWas) {
    pty::Program p;
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    for (int i = 0; i < 5; ++i) key(p, "Tab");
    ASSERT_TRUE(cursor_at(p, 8, 25));
    std::string before = p.screen().text();

    // A screen may be sent while a window is being drawn: wait until the
    // whole help window shows, its shadow and paging hint included.
    key(p, "F1");
    ASSERT_TRUE(p.wait_until([&] {
        return cells(p.screen(), 21, 57, 9) == "\xC4\xC4\xC4\xC4\xC4PgDn" &&
               p.screen().pc_attr_at(6, 75) == 7 && p.screen().pc_attr_at(22, 40) == 7;
    })) << p.screen().text();
    EXPECT_EQ(cells(p.screen(), 5, 36, 8), "[ Help ]");
    EXPECT_EQ(p.screen().cp437_at(5, 5), 0xDA);
    EXPECT_EQ(p.screen().pc_attr_at(5, 5), 64);
    EXPECT_EQ(p.screen().pc_attr_at(6, 75), 7);   // the shadow beside
    EXPECT_EQ(p.screen().pc_attr_at(22, 40), 7);  // and below
    EXPECT_TRUE(p.screen().contains("Search String"));
    EXPECT_EQ(cells(p.screen(), 21, 57, 9), "\xC4\xC4\xC4\xC4\xC4PgDn");

    key(p, "PgDn");
    ASSERT_TRUE(p.wait_until([&] {
        return p.screen().contains("Search String: examples") &&
               cells(p.screen(), 21, 57, 9) == "\xC4\xC4\xC4\xC4\xC4PgUp";
    })) << p.screen().text();

    key(p, "ESC");
    ASSERT_TRUE(p.wait_until([&] { return p.screen().text() == before; })) << p.screen().text();
    EXPECT_TRUE(cursor_at(p, 8, 25));
    key(p, "ESC");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(Session, AFailedRewriteEndsWithItsMessageOnStandardErrorAfterTheScreenIsCleared) {
    pty::Program p;
    write_file(p.dir() + "/RO.TXT", "ABC\n");
    chmod((p.dir() + "/RO.TXT").c_str(), 0444);
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    pty::Entries e = pty::replacing("ABC", "XYZ");
    e.audit = "DALK.LOG";
    ASSERT_TRUE(pty::fill_form(p, e));
    ASSERT_TRUE(p.wait_for_text("Unable to create: RO.TXT")) << p.screen().text();
    EXPECT_EQ(p.screen().text().find("denied"), std::string::npos);  // the box tells no reason
    key(p, "Enter");
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_TRUE(p.tty_cooked());
    // Once, on a cleared screen, in the terminal's cooked mode, with the
    // system's reason.
    const std::string line = "dalk: Unable to create: RO.TXT: Permission denied\r\n";
    std::string tail = p.output().substr(p.output().rfind("\x1b[2J"));
    EXPECT_EQ(tail.find(line), tail.size() - line.size()) << tail;
    EXPECT_EQ(p.screen().row_text(0).rfind("dalk: Unable to create: RO.TXT: Permission denied ", 0), 0u);
    EXPECT_EQ(p.screen().row_text(1).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(read_file(p.dir() + "/RO.TXT"), "ABC\n");
}
