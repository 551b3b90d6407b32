// Keys a Linux user presses while DALK works: Ctrl-C stops a run as ESC
// does, ESC answering the binary-file box stops the run, ESC in the middle
// of a changed file leaves it as it was and out of the counts, Ctrl-Z
// suspends DALK under a shell's job control and fg brings the screen back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using test::write_file;

// The panel's count of files searched, as shown.
std::string files_searched(const pty::VtScreen& s) {
    std::string row = s.row_text(20);
    size_t at = row.find("Files Searched:");
    if (at == std::string::npos) return "";
    std::string value = row.substr(at + 15, 30);
    size_t b = value.find_first_not_of(' '), e = value.find(' ', b);
    return b == std::string::npos ? "" : value.substr(b, e - b);
}

pty::Entries search_everything(const std::string& search) {
    pty::Entries e;
    e.specs = {"*.*"};
    e.search = search;
    e.action = pty::Entries::SEARCH;
    e.audit = "";
    return e;
}

// Answers the box that ends the run and leaves with ESC.
int finish(pty::Program& p) {
    p.send_key("Enter");
    EXPECT_TRUE(pty::wait_for_form(p)) << p.screen().text();
    p.send_key("ESC");
    std::optional<int> code = p.wait_exit();
    return code ? *code : -1;
}

}  // namespace

TEST(RunKeys, OneEscOnTheBinaryFileBoxStopsARunOverAThousandBinaryFiles) {
    pty::Program p;
    for (int i = 0; i < 1000; ++i) write_file(fs::path(p.dir()) / ("B" + std::to_string(1000 + i) + ".BIN"), "\x01\x02\n");
    ASSERT_TRUE(pty::wait_for_form(p)) << p.screen().text();
    ASSERT_TRUE(pty::fill_form(p, search_everything("ABC")));
    ASSERT_TRUE(p.wait_for_text("File appears to be binary", 20000)) << p.screen().text();
    p.send_key("ESC");
    ASSERT_TRUE(p.wait_for_text("Operation completed", 20000)) << p.screen().text();
    EXPECT_EQ(files_searched(p.screen()), "1");
    EXPECT_EQ(finish(p), 0);
}

// The first file is long enough (64 GiB of NULs after its first line, a
// sparse file that takes no room) for the run to take minutes: Ctrl-C,
// pressed once the run is under way, stops it in that file.
TEST(RunKeys, CtrlCStopsARunAsEscDoes) {
    pty::Program p;
    const fs::path first = fs::path(p.dir()) / "A.TXT";
    write_file(first, "a line of text ABC\n");
    fs::resize_file(first, uintmax_t(64) << 30);
    write_file(fs::path(p.dir()) / "B.TXT", "ABC\n");
    ASSERT_TRUE(pty::wait_for_form(p)) << p.screen().text();
    ASSERT_TRUE(pty::fill_form(p, search_everything("ABC")));
    ASSERT_TRUE(p.wait_until([&] { return files_searched(p.screen()) == "1"; }, 20000)) << p.screen().text();
    p.send("\x03");
    ASSERT_TRUE(p.wait_for_text("Operation completed", 20000)) << p.screen().text();
    EXPECT_EQ(files_searched(p.screen()), "1");
    EXPECT_EQ(finish(p), 0);
}

// ESC in the middle of a file whose changes are not yet written: the file
// stays as it was, the panel's totals leave it out (the counts of the
// current file still show what was found in it) and the audit trail ends
// naming it.
TEST(RunKeys, EscInTheMiddleOfAChangedFileLeavesItOutOfTheTotals) {
    pty::Program p;
    const fs::path dir = p.dir();
    std::string big;
    // Large enough that the key, which the terminal tells from the start
    // of a sequence only after a moment, comes long before its end.
    for (int i = 0; big.size() < 40'000'000; ++i) big += "line ABC " + std::to_string(i) + "\n";
    write_file(dir / "A.TXT", "first ABC\n");
    write_file(dir / "BIG.TXT", big);
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    pty::Entries e;
    e.specs = {"*.TXT"};
    e.search = "ABC";
    e.replacement = "XYZ";
    e.action = pty::Entries::REPLACE;
    ASSERT_TRUE(pty::fill_form(p, e));
    // Well into BIG.TXT: the trail holds many of its lines.
    ASSERT_TRUE(p.wait_until([&] {
        std::error_code ec;
        return fs::file_size(dir / "DALK.LOG", ec) > 1'000'000 && !ec;
    }, 30000));
    p.send_key("ESC");
    ASSERT_TRUE(p.wait_for_text("Operation completed", 10000)) << p.screen().text();
    auto total = [&](int row) {
        std::string text = p.screen().row_text(row);
        size_t b = text.find_first_not_of(' ', 68);
        return b == std::string::npos ? std::string() : text.substr(b, text.find(' ', b) - b);
    };
    EXPECT_EQ(total(20), "1") << p.screen().text();  // Total Files Changed
    EXPECT_EQ(total(22), "1") << p.screen().text();  // Total Records Changed
    EXPECT_EQ(finish(p), 0);
    EXPECT_EQ(test::read_file(dir / "A.TXT"), "first XYZ\r\n");
    EXPECT_TRUE(test::read_file(dir / "BIG.TXT") == big);
    EXPECT_TRUE(test::read_file(dir / "DALK.LOG").ends_with("\r\n     Stopped: Interrupted. BIG.TXT was not changed.\r\n"));
}

TEST(RunKeys, CtrlZSuspendsUnderTheShellAndFgBringsTheScreenBack) {
    pty::Options o;
    o.binary = "/bin/bash";
    o.args = {"--norc", "--noprofile", "-i"};
    o.env = {"PS1=$ ", "PATH=/usr/bin:/bin"};
    pty::Program shell(o);
    ASSERT_TRUE(shell.wait_for_text("$"));
    shell.send(std::string(DALK_BINARY) + " --path=C:\\\\TMP\r");
    ASSERT_TRUE(shell.wait_for_text("[ESC]=Exit")) << shell.screen().text();
    ASSERT_TRUE(shell.wait_for_text("C:\\TMP"));
    ASSERT_TRUE(shell.wait_until([&] { return pty::form_waits(shell); }, 20000)) << shell.screen().text();
    const std::string before = shell.screen().text();

    shell.send("\x1a");
    ASSERT_TRUE(shell.wait_for_text("Stopped")) << shell.screen().text();
    EXPECT_FALSE(shell.screen().contains("[ESC]=Exit"));  // the screen was cleared

    shell.send("fg\r");
    ASSERT_TRUE(shell.wait_until([&] { return shell.screen().text() == before; })) << shell.screen().text() << "\nwas:\n" << before;
    // The keys work: the path field is edited, then ESC leaves.
    shell.send_key("End");
    shell.send("\\abc");
    ASSERT_TRUE(shell.wait_for_text("C:\\TMP\\ABC")) << shell.screen().text();
    shell.send_key("ESC");
    shell.send("echo status=$?\r");
    ASSERT_TRUE(shell.wait_for_text("status=0")) << shell.screen().text();
    shell.send("exit\r");
    EXPECT_EQ(shell.wait_exit(), 0);
}
