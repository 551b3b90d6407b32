// The shell's screen is given back: DALK draws on the terminal's alternate
// screen and leaves it when it ends (ESC, an error exit whose message then
// stands on the shell's screen) or is suspended. A terminal that cannot
// place the cursor gets one line on standard error instead of a screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace {

// An interactive shell in the pseudo-terminal, with a line of its own on
// the screen before DALK starts.
pty::Options shell_options() {
    pty::Options o;
    o.binary = "/bin/bash";
    o.args = {"--norc", "--noprofile", "-i"};
    o.env = {"PS1=$ ", "PATH=/usr/bin:/bin"};
    return o;
}

void start_dalk(pty::Program& shell) {
    ASSERT_TRUE(shell.wait_for_text("$"));
    shell.send("echo THE SHELL WAS HERE\r");
    shell.send(std::string(DALK_BINARY) + "\r");
    ASSERT_TRUE(shell.wait_until([&] { return pty::form_waits(shell); })) << shell.screen().text();
    EXPECT_FALSE(shell.screen().contains("THE SHELL WAS HERE"));
}

}  // namespace

TEST(ScreenGivenBack, AfterEscAnErrorExitAndASuspension) {
    pty::Program shell(shell_options());
    start_dalk(shell);

    // Suspended: the shell's screen; fg: DALK's again.
    shell.send("\x1a");
    ASSERT_TRUE(shell.wait_for_text("Stopped")) << shell.screen().text();
    EXPECT_TRUE(shell.screen().contains("THE SHELL WAS HERE"));
    EXPECT_FALSE(shell.screen().contains("[ESC]=Exit"));
    shell.send("fg\r");
    ASSERT_TRUE(shell.wait_until([&] { return pty::form_waits(shell); })) << shell.screen().text();
    EXPECT_FALSE(shell.screen().contains("THE SHELL WAS HERE"));

    // ESC: the shell's screen, as it was, and its prompt.
    shell.send_key("ESC");
    ASSERT_TRUE(shell.wait_until([&] { return !shell.screen().contains("[ESC]=Exit"); })) << shell.screen().text();
    EXPECT_TRUE(shell.screen().contains("THE SHELL WAS HERE"));

    // An error exit: its message after the shell's lines.
    test::write_file(shell.dir() + "/RO.TXT", "ABC\n");
    chmod((shell.dir() + "/RO.TXT").c_str(), 0444);
    shell.send(std::string(DALK_BINARY) + " --spec=*.TXT --search=ABC --new=XYZ --action=replace --audit=\r");
    ASSERT_TRUE(shell.wait_until([&] { return pty::form_waits(shell); })) << shell.screen().text();
    shell.send("\n");  // Ctrl-J: the run
    ASSERT_TRUE(shell.wait_for_text("Unable to create: RO.TXT")) << shell.screen().text();
    shell.send_key("Enter");
    ASSERT_TRUE(shell.wait_for_text("dalk: Unable to create: RO.TXT")) << shell.screen().text();
    EXPECT_TRUE(shell.screen().contains("THE SHELL WAS HERE")) << shell.screen().text();
    EXPECT_FALSE(shell.screen().contains("[ESC]=Exit"));
    shell.send("exit 0\r");
    EXPECT_EQ(shell.wait_exit(), 0);
}

TEST(ScreenGivenBack, ATerminalThatCannotPlaceTheCursorGetsOneLine) {
    for (const char* term : {"dumb", ""}) {
        SCOPED_TRACE(*term ? term : "TERM not set");
        pty::Options o;
        o.term = term;
        pty::Program p(o);
        ASSERT_EQ(p.wait_exit(), 1);
        const std::string said = p.output();
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
        EXPECT_EQ(said.rfind("dalk: ", 0), 0u) << said;
        EXPECT_NE(said.find("--run"), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}
