// The program as installed: the built program copied into a tree laid out
// as an installation (PREFIX/bin/dalk) finds its help file beside it or in
// PREFIX/share/dalk, started from another directory; with neither, start-up
// warns and F1 names the place beside the program. The installed package's
// own program (its version, F1) is tested when DALK_INSTALLED names it
// (tools/check-deb sets it); that test is skipped otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

// A prefix whose name is an 8.3 name of its own ("dk" and six letters or
// digits): an alias could move while the program runs, as other names
// beside it in /tmp come and go, and the help file's DOS path with it.
const char PREFIX[] = "dk";

// The first line of the help for Path For Files, the field F1 starts in.
const char PATH_HELP[] = "The directory the run searches";

void expect_help_on_f1(pty::Program& p) {
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit")) << p.screen().text();
    EXPECT_FALSE(p.screen().contains("Unable to open help file"));
    p.send_key("F1");
    ASSERT_TRUE(p.wait_for_text("[ Help ]")) << p.screen().text();
    ASSERT_TRUE(p.wait_for_text(PATH_HELP)) << p.screen().text();
    p.send_key("ESC");
    ASSERT_TRUE(p.wait_until([&] { return !p.screen().contains("[ Help ]"); }));
    p.send_key("ESC");
    EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace

TEST(Installed, FindsItsHelpFileBesideItOrInShareDalk) {
    const fs::path built_help = fs::path(DALK_BINARY).parent_path() / "DALK.HLP";
    struct Case { bool beside, in_share; } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.beside ? "beside " : "") + (c.in_share ? "in share/dalk" : ""));
        test::ScratchDir prefix(PREFIX);
        fs::create_directories(prefix.path() / "bin");
        fs::copy_file(DALK_BINARY, prefix.path() / "bin" / "dalk");
        fs::permissions(prefix.path() / "bin" / "dalk", fs::perms::owner_all);
        if (c.beside) fs::copy_file(built_help, prefix.path() / "bin" / "DALK.HLP");
        if (c.in_share) {
            fs::create_directories(prefix.path() / "share" / "dalk");
            fs::copy_file(built_help, prefix.path() / "share" / "dalk" / "DALK.HLP");
        }
        pty::Options o;  // started in a fresh directory of its own
        o.binary = (prefix.path() / "bin" / "dalk").string();
        pty::Program p(o);
        expect_help_on_f1(p);
    }
}

TEST(Installed, WithoutAHelpFileF1NamesThePlaceBesideTheProgram) {
    test::ScratchDir prefix(PREFIX);
    fs::create_directories(prefix.path() / "bin");
    fs::create_directories(prefix.path() / "share" / "dalk");
    fs::copy_file(DALK_BINARY, prefix.path() / "bin" / "dalk");
    fs::permissions(prefix.path() / "bin" / "dalk", fs::perms::owner_all);
    pty::Options o;
    o.binary = (prefix.path() / "bin" / "dalk").string();
    pty::Program p(o);
    ASSERT_TRUE(p.wait_for_text("Unable to open help file")) << p.screen().text();
    p.send_key("Enter");
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit")) << p.screen().text();
    ASSERT_TRUE(p.wait_until([&] { return !p.screen().contains("Unable to open help file"); }));
    p.send_key("F1");
    ASSERT_TRUE(p.wait_for_text("Help file not found:")) << p.screen().text();
    EXPECT_TRUE(p.screen().contains("\\BIN\\DALK.HLP")) << p.screen().text();
    EXPECT_FALSE(p.screen().contains("SHARE")) << p.screen().text();
    p.send_key("Enter");
    ASSERT_TRUE(p.wait_until([&] { return !p.screen().contains("[ Help ]"); }));
    p.send_key("ESC");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(Installed, ThePackagedProgramShowsItsVersionAndFindsItsHelpFile) {
    const char* installed = std::getenv("DALK_INSTALLED");
    if (!installed || !*installed) GTEST_SKIP() << "DALK_INSTALLED names no installed program";
    pty::Options version;
    version.binary = installed;
    version.args = {"--version"};
    pty::Program v(version);
    ASSERT_TRUE(v.wait_for_text("dalk 1.1")) << v.screen().text();
    EXPECT_EQ(v.wait_exit(), 0);

    pty::Options o;
    o.binary = installed;
    pty::Program p(o);
    expect_help_on_f1(p);
}
