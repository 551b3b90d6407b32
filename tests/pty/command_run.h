// Runs the built program as a script would: with arguments, in a directory,
// with no controlling terminal (a session of its own, standard input from
// /dev/null), and collects its exit code and both output streams.
//
//   pty::Finished f = pty::run_command({"--version"});
//   EXPECT_EQ(f.code, 0);
//   EXPECT_EQ(f.out, "dalk 1.1\n");
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace pty {

struct Finished {
    int code;  // the exit code, or 128 + the signal that ended it
    std::string out, err;
};

// while_running, when given, is called with the program's pid once it has
// started (to signal it, say); the output is read after it returns. The
// environment holds TERM and env's variables ("NAME=VALUE") only, and
// XDG_STATE_HOME: the state folder of state_home() unless env gives one.
Finished run_command(const std::vector<std::string>& args, const std::string& dir = ".",
                     const std::function<void(pid_t)>& while_running = {},
                     const std::vector<std::string>& env = {});

// The same run by another user: the program started with uid and gid as
// its real and effective ids and no other groups (a test run by root
// drops its privileges so, to meet what root may always read).
Finished run_command_as(uid_t uid, gid_t gid, const std::vector<std::string>& args, const std::string& dir = ".");

// The same run with standard output a pipe that nobody reads any more (its
// reading end closed before the program starts).
Finished run_command_unread(const std::vector<std::string>& args, const std::string& dir = ".");

}  // namespace pty
