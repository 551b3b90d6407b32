// The installed program, as a package puts it on a machine: its version,
// and F1 finding the help file beside it. Runs only when DALK_INSTALLED
// names the installed program (tools/check-deb sets it); skipped otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pty/pty_harness.h"

TEST(Installed, ShowsItsVersionAndFindsItsHelpFile) {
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
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit")) << p.screen().text();
    EXPECT_FALSE(p.screen().contains("Unable to open help file"));
    p.send_key("F1");
    ASSERT_TRUE(p.wait_for_text("[ Help ]")) << p.screen().text();
    ASSERT_TRUE(p.wait_for_text("The directory where the search starts")) << p.screen().text();
    p.send_key("ESC");
    ASSERT_TRUE(p.wait_until([&] { return !p.screen().contains("[ Help ]"); }));
    p.send_key("ESC");
    EXPECT_EQ(p.wait_exit(), 0);
}
