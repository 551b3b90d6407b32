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
// started (to signal it, say); the output is read after it returns. env
// holds more "NAME=value" entries (XDG_STATE_HOME: the state folder of
// state_home() unless given).
Finished run_command(const std::vector<std::string>& args, const std::string& dir = ".",
                     const std::function<void(pid_t)>& while_running = {},
                     const std::vector<std::string>& env = {});

}  // namespace pty
