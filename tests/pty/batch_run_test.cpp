// A run from the command line (--run) against the same run from the form,
// typed or filled in by options: the same audit trail bytes, the same
// files, the same exit code; its messages on standard error, its counts on
// standard output; SIGINT and SIGTERM stop it between records, leaving
// every file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pty/command_run.h"
#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using pty::PROMPT;
using test::files_of;
using test::read_file;
using test::write_file;

using Tree = test::ScratchDir;

// Long names, CR-LF and LF lines, a last line without LF, a Ctrl-Z, a
// binary file, a sub-directory.
const std::string NOTES = "one ABC\nabc two\nthree\n";

void fill_tree(const fs::path& root, bool read_only) {
    fs::create_directory(root / "sub");
    write_file(root / "notes.txt", NOTES);
    write_file(root / "Long Name.txt", "ABC\r\nno\r\nlast ABC");
    write_file(root / "ctrlz.txt", "ABC\x1a after ABC\n");
    write_file(root / "bin.dat", "\x01\x02 ABC\n");
    write_file(root / "sub" / "deep.txt", "xABCx\n");
    write_file(root / "sub" / "other.c", "ABC in c\n");
    if (read_only) {
        write_file(root / "sub" / "ro.txt", "ABC locked\n");
        // The mode is changed after the write, because the file must still be writable while it is
        // being filled.
        chmod((root / "sub" / "ro.txt").c_str(), 0444);
    }
}

struct Case {
    pty::Entries e;
    bool read_only;
    // Expected of all three runs, the two through the form and the batch run.
    int code;
    std::string err;    // of the batch run
    std::string notes;  // notes.txt afterwards
};

std::vector<std::string> batch_args(const pty::Entries& e) {
    // Indexed by Entries::action, so the words must stay in the order of that enumeration's
    // values.
    const char* actions[] = {"search", "replace", "simulate"};
    // --run has to stay the first element: screen_run erases the first one to get the options for
    // the form.
    std::vector<std::string> a = {"--run", std::string("--subdirs=") + (e.subs ? "Y" : "N")};
    for (const std::string& spec : e.specs) a.push_back("--spec=" + spec);
    a.push_back("--search=" + e.search);
    a.push_back(std::string("--action=") + actions[e.action]);
    a.push_back("--audit=" + e.audit);
    a.push_back(e.in_summary ? "--summary" : "--detail");
    a.push_back("--new=" + e.replacement);
    a.push_back(std::string("--case=") + (e.case_significant ? "Y" : "N"));
    return a;
}

// The run from the form, typed in field by field or (by_options) filled in
// by the same options as the batch run and completed at once; every box
// answered, then ESC.
int screen_run(const fs::path& dir, const pty::Entries& e, bool by_options) {
    pty::Options o;
    o.cwd = dir.string();
    if (by_options) {
        o.args = batch_args(e);
        o.args.erase(o.args.begin());  // --run
    }
    pty::Program p(o);
    EXPECT_TRUE(p.wait_for_text("[ESC]=Exit"));
    if (by_options)
        p.send_key("Ctrl-Enter");
    else
        EXPECT_TRUE(pty::fill_form(p, e));
    for (;;) {
        EXPECT_TRUE(p.wait_for_text(PROMPT)) << p.screen().text();
        bool completed = p.screen().contains("Operation completed");
        bool failed = p.screen().contains("Unable to");
        std::string message = p.screen().row_text(15);
        p.send_key("Enter");
        if (failed) break;
        if (completed) {
            EXPECT_TRUE(p.wait_until([&] { return !p.screen().contains(PROMPT); }));
            p.send_key("ESC");
            break;
        }
        EXPECT_TRUE(p.wait_until([&] { return p.screen().row_text(15) != message; }));
    }
    std::optional<int> code = p.wait_exit();
    return code ? *code : -1;
}

}  // namespace

TEST(BatchRun, WritesTheSameAuditTrailAndFilesAsTheSameRunFromTheForm) {
    using E = pty::Entries;
    auto entries = [](E::Action action, std::vector<std::string> specs, std::string search,
                      std::string replacement, bool case_significant, bool summary, bool subs) {
        E e;
        e.action = action;
        e.specs = std::move(specs);
        e.search = std::move(search);
        e.replacement = std::move(replacement);
        e.case_significant = case_significant;
        e.in_summary = summary;
        e.subs = subs;
        return e;
    };
    const std::string binary = "dalk: File appears to be binary and cannot be processed: BIN.DAT\n";
    const std::string cut = "dalk: File has bytes after a Ctrl-Z and cannot be rewritten: CTRLZ.TXT\n";
    const Case cases[] = {
        {entries(E::SIMULATE, {"*.*"}, "ABC", "XYZ", true, false, true), false, 0, binary + cut, NOTES},
        {entries(E::REPLACE, {"*.TXT", "*.C"}, "abc", "WXYZ", false, false, true), false, 0, cut,
         "one WXYZ\r\nWXYZ two\r\nthree\r\n"},
        {entries(E::SEARCH, {"*.*"}, "ABC", "", true, true, false), false, 0, binary, NOTES},
        {entries(E::REPLACE, {"*.TXT"}, "ABC", "", true, false, true), true, 1,
         cut + "dalk: Unable to create: SUB\\RO.TXT: Permission denied\n", "one \r\nabc two\r\nthree\r\n"},
    };
    for (const Case& c : cases) {
        Tree screen("dalk-screen-"), filled("dalk-filled-"), batch("dalk-batch-");
        fill_tree(screen.path(), c.read_only);
        fill_tree(filled.path(), c.read_only);
        fill_tree(batch.path(), c.read_only);
        EXPECT_EQ(screen_run(screen.path(), c.e, false), c.code);
        EXPECT_EQ(screen_run(filled.path(), c.e, true), c.code);
        pty::Finished f = pty::run_command(batch_args(c.e), batch.path());
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.err, c.err);
        auto by_screen = files_of(screen.path()), by_batch = files_of(batch.path());
        EXPECT_FALSE(by_batch["DALK.LOG"].empty());
        EXPECT_EQ(by_batch, by_screen) << "case " << &c - cases;
        EXPECT_EQ(files_of(filled.path()), by_screen) << "case " << &c - cases << ", the form filled by options";
        EXPECT_EQ(by_batch["notes.txt"], c.notes);
    }
}

TEST(BatchRun, ARunThatCannotStartSaysWhyOnStandardErrorWithExitCodeTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
        bool audit_created;
    };
    const Case cases[] = {
        {{"--run", "--search=ABC"}, "dalk: You must specify a file spec\n", false},
        {{"--run", "--spec=*.*"}, "dalk: You must specify a source string\n", false},
        {{"--run", "--spec=*.*", "--search=ABC", "--search-length=2"},
         "dalk: Search string length greater than search string\n", false},
        {{"--run", "--spec=*.*", "--search=ABC", "--new=LONGER", "--new-length=3"},
         "dalk: New string larger than new string length\n", false},
        {{"--run", "--spec=*.*", "--search=ABC", "--search-length=60"},
         "dalk: Search string length must be 50 or less\n", false},
        {{"--run", "--subdirs= ", "--spec=*.*", "--search=ABC"},
         "dalk: Include Sub-directories must be 'Y' or 'N'\n", false},
        {{"--run", "--spec=*.*", "--search=ABC", "--audit=NODIR\\X.LOG"}, "dalk: Unable to create audit: NODIR\\X.LOG: No such file or directory\n",
         false},
        {{"--run", "--path=C:\\NO\\SUCH", "--spec=*.*", "--search=ABC"}, "dalk: 'Path For Files' is invalid\n", true},
    };
    for (const Case& c : cases) {
        Tree tree("dalk-refused-");
        write_file(tree.path() / "A.TXT", "ABC\n");
        pty::Finished f = pty::run_command(c.args, tree.path());
        EXPECT_EQ(f.code, 2) << c.err;
        EXPECT_EQ(f.err, c.err);
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(fs::exists(tree.path() / "DALK.LOG"), c.audit_created) << c.err;
        EXPECT_EQ(read_file(tree.path() / "A.TXT"), "ABC\n");
    }
}

TEST(BatchRun, PrintsThePanelCountsOnStandardOutput) {
    Tree tree("dalk-counts-");
    fill_tree(tree.path(), false);
    // The four files are notes.txt, Long Name.txt, ctrlz.txt and sub/deep.txt, so sub-directories
    // are searched by default. Their records are 3 + 3 + 1 + 1 = 8, and those holding "ABC" 1 + 2
    // + 1 + 1 = 5; "abc two" is not counted, since case matters by default. A search reports its
    // matches under the "Changed" labels although it rewrites nothing.
    pty::Finished f = pty::run_command({"--run", "--spec=*.TXT", "--search=ABC", "--action=search"}, tree.path());
    EXPECT_EQ(f.code, 0);
    EXPECT_EQ(f.out, "Files Searched: 4, Total Files Changed: 4, Total Records Searched: 8, Total Records Changed: 5\n");
    EXPECT_EQ(f.err, "");
}

// Signals a run once its audit trail has grown to at least bytes: the run
// is held there (stopped, signalled, let go on), so that the signal finds
// it where the trail shows it to be however fast it goes on.
void signal_once_grown(pid_t pid, const fs::path& log, uintmax_t bytes, int sig) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (std::error_code ec; fs::file_size(log, ec) < bytes || ec;) {
        if (std::chrono::steady_clock::now() > until) break;
        std::this_thread::yield();
    }
    kill(pid, SIGSTOP);
    kill(pid, sig);
    kill(pid, SIGCONT);
}

// Many files of many lines, so that the signal finds the run in the middle
// of one: each file is then either untouched or wholly rewritten.
TEST(BatchRun, SigintAndSigtermStopTheRunBetweenRecordsLeavingEveryFileWhole) {
    const std::string old_text = [] {
        std::string t;
        for (int i = 0; i < 4000; ++i) t += "line ABC " + std::to_string(i) + "\n";
        return t;
    }();
    std::string new_text = old_text;
    for (size_t p; (p = new_text.find("ABC")) != std::string::npos;) new_text.replace(p, 3, "XYZ");
    for (size_t p = 0; (p = new_text.find('\n', p)) != std::string::npos; p += 2) new_text.insert(p, "\r");

    // The same with files read ahead: the other threads take no signal.
    const std::pair<int, const char*> cases[] = {{SIGINT, "--jobs=1"}, {SIGTERM, "--jobs=1"}, {SIGTERM, "--jobs=4"}};
    for (auto [sig, jobs] : cases) {
        SCOPED_TRACE(jobs);
        Tree tree("dalk-signal-");
        const int count = 200;
        for (int i = 0; i < count; ++i) write_file(tree.path() / ("F" + std::to_string(i) + ".TXT"), old_text);
        fs::path log = tree.path() / "DALK.LOG";
        pty::Finished f = pty::run_command(
            {"--run", "--spec=*.TXT", "--search=ABC", "--new=XYZ", "--action=replace", jobs}, tree.path(),
            // Into the run: the audit trail has the lines of some files (of
            // about 40 MB in all).
            [&](pid_t pid) { signal_once_grown(pid, log, 2'000'000, sig); });
        EXPECT_EQ(f.code, 128 + sig);
        EXPECT_EQ(f.out.rfind("Files Searched: ", 0), 0u) << f.out;
        EXPECT_TRUE(f.out.ends_with(", Stopped\n")) << f.out;
        EXPECT_EQ(f.err, "");
        int changed = 0, untouched = 0;
        for (int i = 0; i < count; ++i) {
            std::string text = read_file(tree.path() / ("F" + std::to_string(i) + ".TXT"));
            if (text == new_text) ++changed;
            else if (text == old_text) ++untouched;
            else ADD_FAILURE() << "F" << i << ".TXT is neither old nor new";
        }
        EXPECT_GT(changed, 0);
        EXPECT_GT(untouched, 0);
        // The totals count the files changed, not the one the stop left.
        EXPECT_NE(f.out.find(", Total Files Changed: " + std::to_string(changed) + ","), std::string::npos) << f.out;
        // The trail ends saying so, naming that file when there is one.
        const std::string trail = read_file(log);
        const size_t stop = trail.rfind("\r\n     Stopped: Interrupted.");
        ASSERT_NE(stop, std::string::npos);
        const std::string last = trail.substr(stop + 2), head = "     Stopped: Interrupted. ",
                          tail = " was not changed.\r\n";
        if (last != "     Stopped: Interrupted.\r\n") {
            ASSERT_TRUE(last.starts_with(head + "F") && last.ends_with(".TXT" + tail)) << last;
            EXPECT_EQ(read_file(tree.path() / last.substr(head.size(), last.size() - head.size() - tail.size())), old_text)
                << last;
        }
    }
}

// A stop in the middle of a file that already had changed records: the
// file is left as it was, the trail ends naming it after the lines it
// already holds, and the totals leave it out. Simulate, which foretells
// Replace, says the same.
TEST(BatchRun, AStopInTheMiddleOfAChangedFileNamesItAndLeavesItOutOfTheTotals) {
    std::string big;
    for (int i = 0; big.size() < 8'000'000; ++i) big += "line ABC " + std::to_string(i) + "\n";
    for (const char* action : {"replace", "simulate"}) {
        SCOPED_TRACE(action);
        Tree tree("dalk-stop-");
        write_file(tree.path() / "A.TXT", "first ABC\n");
        write_file(tree.path() / "BIG.TXT", big);
        const fs::path log = tree.path() / "DALK.LOG";
        pty::Finished f = pty::run_command(
            {"--run", "--spec=*.TXT", "--search=ABC", "--new=XYZ", std::string("--action=") + action}, tree.path(),
            // Well into BIG.TXT: the trail holds many of its lines.
            [&](pid_t pid) { signal_once_grown(pid, log, 1'000'000, SIGINT); });
        EXPECT_EQ(f.code, 128 + SIGINT);
        EXPECT_TRUE(f.out.starts_with("Files Searched: 2, Total Files Changed: 1, Total Records Searched: ") &&
                    f.out.ends_with(", Total Records Changed: 1, Stopped\n"))
            << f.out;
        EXPECT_EQ(read_file(tree.path() / "A.TXT"), std::string(action) == "replace" ? "first XYZ\r\n" : "first ABC\n");
        EXPECT_TRUE(read_file(tree.path() / "BIG.TXT") == big);
        const std::string trail = read_file(log);
        EXPECT_TRUE(trail.ends_with("\r\n\r\n     Stopped: Interrupted. BIG.TXT was not changed.\r\n")) << trail.substr(trail.size() - 200);
        EXPECT_NE(trail.find("\r\nBIG.TXT     \r\n     [1       ] From: line ABC 0\r\n"), std::string::npos);
    }
}

TEST(BatchRun, KeepLineEndsWritesEveryLineBackWithItsOwnEnd) {
    struct Case {
        std::vector<std::string> extra;
        std::string before, after, err;
    };
    const std::string cut = "#!/bin/sh\necho ABC\r\nexit\x1a ABC";
    const Case cases[] = {
        {{"--keep-line-ends"}, cut, "#!/bin/sh\necho XYZ\r\nexit\x1a XYZ", ""},
        {{}, "#!/bin/sh\necho ABC\r\nexit\x1a", "#!/bin/sh\r\necho XYZ\r\nexit", ""},
        {{}, cut, cut, "dalk: File has bytes after a Ctrl-Z and cannot be rewritten: RUN.SH\n"},
    };
    for (const Case& c : cases) {
        Tree tree("dalk-ends-");
        write_file(tree.path() / "run.sh", c.before);
        std::vector<std::string> args = {"--run", "--spec=*.SH", "--search=ABC", "--new=XYZ", "--action=replace"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        pty::Finished f = pty::run_command(args, tree.path());
        EXPECT_EQ(f.code, 0) << f.err;
        EXPECT_EQ(f.err, c.err);
        EXPECT_EQ(read_file(tree.path() / "run.sh"), c.after);
    }
}

namespace {
// The panel's run counts as the screen shows them, in the batch run's words.
std::string panel_counts(const pty::VtScreen& s) {
    auto value = [&](int row, const char* label) {
        std::string text = s.row_text(row);
        size_t at = text.find(label);
        // A missing label yields "?", which can never equal a count, so the comparison fails with
        // a readable text.
        if (at == std::string::npos) return std::string("?");
        // Extraction skips the blanks between label and number and stops at the next blank, so the
        // field's padding does not matter.
        std::istringstream in(text.substr(at + std::strlen(label)));
        std::string number;
        in >> number;
        return number;
    };
    return "Files Searched: " + value(20, "Files Searched:") + ", Total Files Changed: " +
           value(20, "Total Files Changed:") + ", Total Records Searched: " + value(21, "Total Records Searched:") +
           ", Total Records Changed: " + value(22, "Total Records Changed:") + "\n";
}
}  // namespace

// Over a copy of the system's own headers (many records, occurrences now
// dense, now sparse), the counts the screen ends with are the batch run's,
// and so are the audit trail's bytes.
TEST(BatchRun, TheScreenEndsWithTheSameCountsAsTheBatchRunOverTheSystemsHeaders) {
    Tree screen("dalk-headers-screen-"), batch("dalk-headers-batch-");
    // Each run gets its own copy because it writes its audit trail into the directory it runs in.
    for (const Tree* t : {&screen, &batch}) fs::copy("/usr/include/linux", t->path() / "linux", fs::copy_options::recursive);
    const std::vector<std::string> args = {"--run", "--spec=*.H", "--search=struct", "--action=search", "--audit=DALK.LOG"};
    pty::Finished f = pty::run_command(args, batch.path());
    ASSERT_EQ(f.code, 0) << f.err;

    pty::Options o;
    o.cwd = screen.path().string();
    // Everything but --run, so the same options fill in the form instead of starting a batch run.
    o.args.assign(args.begin() + 1, args.end());
    pty::Program p(o);
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    p.send_key("Ctrl-Enter");
    ASSERT_TRUE(p.wait_for_text("Operation completed", 30000)) << p.screen().text();
    EXPECT_EQ(panel_counts(p.screen()), f.out);
    p.send_key("Enter");
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    p.send_key("ESC");
    EXPECT_EQ(p.wait_exit(), 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole audit trails, as
    // EXPECT_EQ would.
    EXPECT_TRUE(read_file(screen.path() / "DALK.LOG") == read_file(batch.path() / "DALK.LOG"));
}

// Files read ahead on other threads change nothing a user sees: over a
// copy of the system's headers, a Replace with four threads writes the
// same audit trail, counts and files as with one.
TEST(BatchRun, ThreadsReadingAheadGiveTheSameTrailCountsAndFiles) {
    Tree one("dalk-jobs-one-"), four("dalk-jobs-four-");
    for (const Tree* t : {&one, &four}) fs::copy("/usr/include/linux", t->path() / "linux", fs::copy_options::recursive);
    std::vector<std::string> args = {"--run", "--spec=*.H", "--search=struct", "--new=STRUCT", "--action=replace",
                                     "--audit=DALK.LOG", "--jobs=1"};
    pty::Finished alone = pty::run_command(args, one.path());
    args.back() = "--jobs=4";
    pty::Finished threaded = pty::run_command(args, four.path());
    ASSERT_EQ(alone.code, 0) << alone.err;
    EXPECT_EQ(threaded.code, 0);
    EXPECT_EQ(threaded.err, alone.err);
    EXPECT_EQ(threaded.out, alone.out);
    EXPECT_TRUE(files_of(four.path()) == files_of(one.path()));
}

// What a batch run says on standard error carries the system's reason for
// a failure; output that cannot be written (a pipe that nobody reads) is a
// failure with exit code 1, not an end by SIGPIPE.
TEST(BatchRun, FailuresTellTheSystemsReason) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> lay;
        bool nobody_reads;
        int code;
        std::string err;
        std::string a;  // A.TXT afterwards
    };
    const Case cases[] = {
        {"a read-only file", [](const fs::path& dir) { chmod((dir / "A.TXT").c_str(), 0444); }, false, 1,
         "dalk: Unable to create: A.TXT: Permission denied\n", "ABC\n"},
        {"a directory as the work file", [](const fs::path& dir) { fs::create_directory(dir / "DALK.TMP"); }, false, 1,
         "dalk: Unable to create: DALK.TMP: File exists\n", "ABC\n"},
        {"a pipe that nobody reads", [](const fs::path&) {}, true, 1, "dalk: write error: Broken pipe\n",
         "XYZ\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree("dalk-reason-");
        write_file(tree.path() / "A.TXT", "ABC\n");
        c.lay(tree.path());
        const std::vector<std::string> args = {"--run", "--spec=*.TXT", "--search=ABC", "--new=XYZ",
                                               "--action=replace", "--audit="};
        pty::Finished f =
            c.nobody_reads ? pty::run_command_unread(args, tree.path()) : pty::run_command(args, tree.path());
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.err, c.err);
        EXPECT_EQ(read_file(tree.path() / "A.TXT"), c.a);
    }
}
