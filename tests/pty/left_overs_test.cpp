// A Replace that ends without a copy-back under way (an error exit, a kill
// or a signal while it reads or asks) leaves nothing behind that the next
// start would have to keep: the work file and its record are removed at
// the error exit, and the next start removes those of a killed run
// without a word. Only a copy-back that did not end leaves a .SAV
// (tests/pty/kill_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "pty/command_run.h"
#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using pty::PROMPT;
using test::write_file;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
}

// The first run, from the form: Replace ABC by XYZ in the files of spec,
// without an audit trail, until the box that says s is shown. A.TXT
// changes and is copied back, then B.DAT is found binary (its box waits)
// and RO.TXT, read-only, cannot be rewritten.
void form_run_until(pty::Program& p, const std::string& spec, const std::string& s) {
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    pty::Entries e = pty::replacing("ABC", "XYZ");
    e.specs = {spec};
    ASSERT_TRUE(pty::fill_form(p, e));
    ASSERT_TRUE(p.wait_for_text(s, 10000)) << p.screen().text();
    ASSERT_TRUE(p.wait_for_text(PROMPT));
}

void ended_by(const fs::path& dir, int sig) {
    pty::Options o;
    o.cwd = dir;
    pty::Program p(o);
    form_run_until(p, "*.*", "File appears to be binary");
    p.signal(sig);
    EXPECT_EQ(p.wait_exit(), 128 + sig);
}

}  // namespace

TEST(LeftOvers, ARunEndedOutsideACopyBackLeavesNothingForTheNextStart) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> first_run;
        bool files_left;  // by the first run, which could not remove them
    };
    const Case cases[] = {
        {"an error exit in a batch run",
         [](const fs::path& dir) {
             pty::Finished f = pty::run_command(
                 {"--run", "--spec=*.TXT", "--search=ABC", "--new=XYZ", "--action=replace", "--audit="}, dir);
             EXPECT_EQ(f.code, 1);
             EXPECT_EQ(f.err, "dalk: Unable to create: RO.TXT: Permission denied\n");
         },
         false},
        {"an error exit from the form",
         [](const fs::path& dir) {
             pty::Options o;
             o.cwd = dir;
             pty::Program p(o);
             form_run_until(p, "*.TXT", "Unable to create: RO.TXT");
             p.send_key("Enter");
             EXPECT_EQ(p.wait_exit(), 1);
         },
         false},
        {"a kill while a box waits", [](const fs::path& dir) { ended_by(dir, SIGKILL); }, true},
        {"SIGTERM while a box waits", [](const fs::path& dir) { ended_by(dir, SIGTERM); }, true},
        {"SIGHUP while a box waits", [](const fs::path& dir) { ended_by(dir, SIGHUP); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir scratch("dalk-left-");
        const fs::path& dir = scratch.path();
        write_file(dir / "A.TXT", "ABC\n");
        write_file(dir / "B.DAT", "\x01\x02 ABC\n");
        write_file(dir / "RO.TXT", "ABC locked\n");
        chmod((dir / "RO.TXT").c_str(), 0444);
        const std::set<std::string> laid = names_in(dir);
        c.first_run(dir);
        if (HasFatalFailure()) return;
        EXPECT_EQ(fs::exists(dir / "DALK.TMP"), c.files_left);
        EXPECT_EQ(fs::exists(dir / "DALK.REC"), c.files_left);

        pty::Finished next =
            pty::run_command({"--run", "--spec=*.TXT", "--search=ABC", "--action=search", "--audit="}, dir);
        EXPECT_EQ(next.code, 0);
        EXPECT_EQ(next.err, "");  // no "Left-over work file kept in: DALK0001.SAV"
        EXPECT_EQ(names_in(dir), laid);
        EXPECT_EQ(test::read_file(dir / "A.TXT"), "XYZ\r\n");
    }
}
