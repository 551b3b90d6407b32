// What a run passes over, and that it always says so: files that the DOS
// text rules would cut are never rewritten, binary files can be passed over
// without a box each, and a directory that cannot be searched is named,
// while a deep tree is searched to its end. Batch runs, and the form where
// the screen shows something of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty/command_run.h"
#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using test::read_file;
using test::write_file;
using Tree = test::ScratchDir;

// A real image of one pixel: its signature holds a CR-LF pair, then a
// Ctrl-Z followed by an LF, then chunks of bytes of every kind.
const std::string PNG(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff"
    "\x89\x99\x3d\x1d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

std::string replaced_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// The audit trail without its header: what the run found and did.
std::string trail_body(const fs::path& log) {
    std::string text = read_file(log);
    size_t at = text.find("SiGnIfIcAnT");
    return at == std::string::npos ? "" : text.substr(text.find('\n', at) + 1);
}

std::vector<std::string> replace_args(const char* action, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--run", "--spec=*.*", "--search=PNG", "--new=png",
                                     std::string("--action=") + action};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace

// Each file holds the search string before anything the text rules would
// drop. A file with a CR that no LF follows, or with bytes other than
// Ctrl-Z after its first Ctrl-Z, would lose them: Replace leaves it as it
// was and says so, Simulate foretells the same, and neither counts it as
// changed. Files that end in Ctrl-Z bytes, CR-LF and LF files are rewritten
// as they always were; with line ends kept every file is rewritten byte for
// byte.
TEST(PassedOver, FilesThatTheTextRulesWouldCutAreLeftAsTheyWere) {
    struct File {
        const char* name;
        std::string before, as_text;  // as_text: after a Replace in text mode
    };
    const std::string after_ctrl_z = "one PNG\r\n\x1a more PNG\r\n", mac = "classic PNG\rline two\r";
    const File files[] = {
        {"logo.png", PNG, PNG},
        {"after.txt", after_ctrl_z, after_ctrl_z},
        {"mac.txt", mac, mac},
        {"padded.txt", "padded PNG\r\n\x1a\x1a\x1a\x1a", "padded png\r\n"},
        {"ends.txt", "ends PNG\n\x1a", "ends png\r\n"},
        {"crlf.txt", "crlf PNG\r\nmore\r\n", "crlf png\r\nmore\r\n"},
        {"lf.txt", "lf PNG\nmore\n", "lf png\r\nmore\r\n"},
    };
    const std::string cut_messages =
        "dalk: File has bytes after a Ctrl-Z and cannot be rewritten: AFTER.TXT\n"
        "dalk: File has bytes after a Ctrl-Z and cannot be rewritten: LOGO.PNG\n"
        "dalk: File has a CR without LF and cannot be rewritten: MAC.TXT\n";
    const std::string text_counts =
        "Files Searched: 7, Total Files Changed: 4, Total Records Searched: 9, Total Records Changed: 4\n";
    const std::string kept_counts =
        "Files Searched: 7, Total Files Changed: 7, Total Records Searched: 14, Total Records Changed: 8\n";
    struct Case {
        const char* action;
        bool keep_ends;
        std::string err, counts;
    };
    const Case cases[] = {
        {"replace", false, cut_messages, text_counts},
        {"simulate", false, cut_messages, text_counts},
        {"replace", true, "", kept_counts},
        {"simulate", true, "", kept_counts},
    };
    std::string replace_trail;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.keep_ends ? " with line ends kept" : ""));
        Tree tree("dalk-cut-");
        for (const File& f : files) write_file(tree.path() / f.name, f.before);
        pty::Finished run = pty::run_command(
            replace_args(c.action, c.keep_ends ? std::vector<std::string>{"--keep-line-ends"} : std::vector<std::string>{}),
            tree.path());
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, c.counts);
        const bool replace = std::string(c.action) == "replace";
        for (const File& f : files) {
            const std::string expected =
                !replace ? f.before : c.keep_ends ? replaced_all(f.before, "PNG", "png") : f.as_text;
            EXPECT_TRUE(read_file(tree.path() / f.name) == expected) << f.name;
        }
        const std::string body = trail_body(tree.path() / "DALK.LOG");
        const std::string passed = "     Passed over: File has bytes after a Ctrl-Z and cannot be rewritten. LOGO.PNG was not changed.\r\n";
        EXPECT_EQ(body.find(passed) != std::string::npos, !c.keep_ends) << body;
        EXPECT_EQ(body.find("     Passed over: File has a CR without LF and cannot be rewritten. MAC.TXT was not changed.\r\n") !=
                      std::string::npos,
                  !c.keep_ends)
            << body;
        // Simulate's trail is the Replace's, line for line.
        if (!c.keep_ends && replace) replace_trail = body;
        if (!c.keep_ends && !replace) {
            EXPECT_EQ(body, replace_trail);
        }
    }
}

// With --skip-binary a binary file costs no box, nor does a file that the
// text rules would cut (seldom a text file): the run's end says how many
// were passed over, in the audit trail and on standard error, and on the
// screen in a box before "Operation completed".
TEST(PassedOver, SkipBinaryPassesBinaryFilesOverWithoutABoxEach) {
    auto fill = [](const fs::path& dir) {
        for (int i = 0; i < 3; ++i) write_file(dir / ("B" + std::to_string(i) + ".BIN"), "\x01\x02 ABC\n");
        write_file(dir / "A.TXT", "one ABC\n");
        write_file(dir / "CUT.DAT", "ABC\x1a\x7f\x80");
    };
    struct Case {
        std::vector<std::string> extra;
        std::string err;
        bool trail_lines;
    };
    const std::string binary = "dalk: File appears to be binary and cannot be processed: ";
    const Case cases[] = {
        {{"--skip-binary"},
         "dalk: Binary files passed over: 3\ndalk: Files passed over that the text rules would cut: 1\n", true},
        {{}, binary + "B0.BIN\n" + binary + "B1.BIN\n" + binary + "B2.BIN\n" +
                 "dalk: File has bytes after a Ctrl-Z and cannot be rewritten: CUT.DAT\n", false},
    };
    for (const Case& c : cases) {
        Tree tree("dalk-skip-");
        fill(tree.path());
        std::vector<std::string> args = {"--run", "--spec=*.*", "--search=ABC", "--new=XYZ", "--action=replace"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        pty::Finished run = pty::run_command(args, tree.path());
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "Files Searched: 5, Total Files Changed: 1, Total Records Searched: 5, Total Records Changed: 1\n");
        EXPECT_EQ(read_file(tree.path() / "A.TXT"), "one XYZ\r\n");
        EXPECT_EQ(read_file(tree.path() / "B0.BIN"), "\x01\x02 ABC\n");
        EXPECT_EQ(read_file(tree.path() / "CUT.DAT"), "ABC\x1a\x7f\x80");
        const std::string body = trail_body(tree.path() / "DALK.LOG");
        EXPECT_NE(body.find("     Passed over: File has bytes after a Ctrl-Z and cannot be rewritten. CUT.DAT was not changed.\r\n"),
                  std::string::npos);
        EXPECT_EQ(body.ends_with("\r\n     Binary files passed over: 3\r\n\r\n"
                                 "     Files passed over that the text rules would cut: 1\r\n"),
                  c.trail_lines);
    }

    pty::Options o;
    o.args = {"--skip-binary", "--spec=*.*", "--search=ABC", "--action=simulate"};
    pty::Program p(o);
    fill(p.dir());
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    p.send_key("Ctrl-Enter");
    ASSERT_TRUE(p.wait_for_text("Binary files passed over: 3", 10000)) << p.screen().text();
    EXPECT_FALSE(p.screen().contains("binary and cannot be processed"));
    p.send_key("Enter");
    ASSERT_TRUE(p.wait_for_text("Files passed over that the text rules would cut: 1")) << p.screen().text();
    p.send_key("Enter");
    ASSERT_TRUE(p.wait_for_text("Operation completed")) << p.screen().text();
    p.send_key("Enter");
    ASSERT_TRUE(p.wait_until([&] { return !p.screen().contains(pty::PROMPT); }));
    p.send_key("ESC");
    EXPECT_EQ(p.wait_exit(), 0);
}

namespace {
// A chain of directories under dir, each holding two files: levels deep,
// each named by name(level).
template <class Name>
void make_chain(const fs::path& dir, int levels, Name name) {
    fs::path at = dir;
    fs::create_directory(at);
    for (int level = 1; level <= levels; ++level) {
        at /= name(level);
        fs::create_directory(at);
        write_file(at / "some notes on this level.txt", "ABC\n");
        write_file(at / "readme", "ABC\n");
    }
}

std::vector<std::string> search_args() { return {"--run", "--spec=*.*", "--search=ABC", "--action=search"}; }
}  // namespace

// 40 levels of long lower-case names (aliases of 8 characters) are searched
// to the last file; a tree deeper than a DOS path can name has its first
// directory beyond named once, on standard error and in the audit trail.
TEST(PassedOver, ADeepTreeIsSearchedToItsEndAndADeeperOneSaysWhereItStops) {
    Tree tree("dalk-deep-");
    make_chain(tree.path() / "forty", 40, [](int level) { return "a long directory name of level " + std::to_string(level); });
    pty::Finished run = pty::run_command(search_args(), tree.path());
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Files Searched: 80, Total Files Changed: 80, Total Records Searched: 80, Total Records Changed: 80\n");

    // SEVENTY, 54 levels of "\DEEPER~1" and a file's name (a backslash
    // and 12 characters) fit the path's 511 characters; the 55th level
    // does not.
    make_chain(tree.path() / "seventy", 70, [](int level) { return "deeper still " + std::to_string(level); });
    run = pty::run_command(search_args(), tree.path());
    std::string beyond = "SEVENTY";
    for (int level = 1; level <= 55; ++level) beyond += "\\DEEPER~1";
    ASSERT_TRUE(beyond.size() - 9 + 13 <= 511 && beyond.size() + 13 > 511);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "dalk: Directory not searched (path too long): " + beyond + "\n");
    EXPECT_EQ(run.out, "Files Searched: 188, Total Files Changed: 188, Total Records Searched: 188, Total Records Changed: 188\n");
    const std::string body = trail_body(tree.path() / "DALK.LOG");
    const std::string line = "\r\n     Directory not searched (path too long): " + beyond + "\r\n";
    ASSERT_NE(body.find(line), std::string::npos);
    EXPECT_EQ(body.find(line, body.find(line) + 1), std::string::npos);  // once
}

// Directories that an ordinary user may not search: one without any
// permission, one that may be listed but not searched (read without
// execute). Each is named once with the system's reason; the rest of the
// tree is searched and the run ends as ever.
TEST(PassedOver, ADirectoryThatCannotBeSearchedIsNamedWithTheReason) {
    Tree tree("dalk-locked-");
    const fs::path root = tree.path();
    fs::create_directories(root / "locked" / "inner");
    write_file(root / "locked" / "inner" / "X.TXT", "ABC\n");
    fs::create_directory(root / "listonly");
    write_file(root / "listonly" / "Y.TXT", "ABC\n");
    fs::create_directory(root / "open");
    write_file(root / "open" / "Z.TXT", "ABC\n");
    const bool root_user = geteuid() == 0;
    if (root_user) {
        // Every entry the user's, so that the audit trail can be written.
        for (const auto& e : fs::recursive_directory_iterator(root)) ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(root.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod((root / "locked").c_str(), 0), 0);
    ASSERT_EQ(chmod((root / "listonly").c_str(), 0444), 0);
    const std::vector<std::string> args = {"--run", "--spec=*.TXT", "--search=ABC", "--action=search"};
    pty::Finished run = root_user ? pty::run_command_as(65534, 65534, args, root) : pty::run_command(args, root);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err,
              "dalk: Directory not searched (permission denied): LISTONLY\n"
              "dalk: Directory not searched (permission denied): LOCKED\n");
    EXPECT_EQ(run.out, "Files Searched: 1, Total Files Changed: 1, Total Records Searched: 1, Total Records Changed: 1\n");
    std::string body = trail_body(root / "DALK.LOG");
    EXPECT_NE(body.find("\r\n     Directory not searched (permission denied): LISTONLY\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("\r\n     Directory not searched (permission denied): LOCKED\r\n"), std::string::npos) << body;

    // The form shows a box for each; ESC as the answer stops the run.
    fs::remove(root / "DALK.LOG");
    pty::Options o;
    o.cwd = root.string();
    o.args.assign(args.begin() + 1, args.end());
    if (root_user) {
        o.args.insert(o.args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", o.binary});
        o.binary = "/usr/bin/setpriv";
    }
    {
        pty::Program p(o);
        ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
        p.send_key("Ctrl-Enter");
        ASSERT_TRUE(p.wait_for_text("Directory not searched (permission denied): LISTONLY")) << p.screen().text();
        p.send_key("ESC");
        ASSERT_TRUE(p.wait_for_text("Operation completed")) << p.screen().text();
        p.send_key("Enter");
        ASSERT_TRUE(p.wait_until([&] { return !p.screen().contains(pty::PROMPT); }));
        p.send_key("ESC");
        EXPECT_EQ(p.wait_exit(), 0);
    }
    chmod((root / "locked").c_str(), 0755);
    chmod((root / "listonly").c_str(), 0755);
    body = trail_body(root / "DALK.LOG");
    EXPECT_TRUE(body.ends_with("\r\n     Directory not searched (permission denied): LISTONLY\r\n\r\n"
                               "     Stopped: Interrupted.\r\n"))
        << body;
}
