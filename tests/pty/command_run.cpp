/*
 * Starts the built program as a child process with a pipe for each output stream, and returns what
 * it wrote and how it ended. The public functions are thin fronts over run and differ in whose ids
 * the child takes and whether its standard output has a reader. Arguments and environment are
 * built before the fork; the parent then closes its write ends, calls while_running, drains the
 * pipes to their end and only then reaps the child.
 */
#include "pty/command_run.h"
#include "pty/pty_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace pty {

namespace {
struct User {
    uid_t uid;
    gid_t gid;
};

Finished run(const std::vector<std::string>& args, const std::string& dir,
             const std::function<void(pid_t)>& while_running, const std::vector<std::string>& env, const User* as,
             bool nobody_reads = false) {
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends themselves out of the program; the copies dup2 makes on 1
    // and 2 lack the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (nobody_reads) {
        close(out[0]);
        // poll skips a negative descriptor, so the loop below waits for standard error alone.
        out[0] = -1;
    }
    std::string binary = DALK_BINARY;
    std::vector<std::string> copies = args;
    std::vector<char*> argv{binary.data()};
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = {"TERM=xterm-256color"};
    variables.insert(variables.end(), env.begin(), env.end());
    add_state_home(variables);
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();
        int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
            chdir(dir.c_str()) != 0)
            _exit(126);
        // Groups first and the user id last: after setuid the process may no longer change the
        // others.
        if (as && (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0)) _exit(125);
        // Ignored signals and the blocked mask survive execve, so both are reset to give the
        // program a plain start.
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // While the parent holds a write end, read would never report the end of the stream.
    close(out[1]);
    close(err[1]);
    if (while_running) while_running(pid);

    Finished f{};
    // Both pipes are drained together; reading one to its end first could leave the child blocked
    // on the other, full one.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&f.out, &f.err};
    int open_fds = nobody_reads ? 1 : 2;
    while (open_fds) {
        if (poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                into[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    f.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return f;
}
}  // namespace

Finished run_command(const std::vector<std::string>& args, const std::string& dir,
                     const std::function<void(pid_t)>& while_running, const std::vector<std::string>& env) {
    return run(args, dir, while_running, env, nullptr);
}

Finished run_command_as(uid_t uid, gid_t gid, const std::vector<std::string>& args, const std::string& dir) {
    const User as{uid, gid};
    return run(args, dir, {}, {}, &as);
}

Finished run_command_unread(const std::vector<std::string>& args, const std::string& dir) {
    return run(args, dir, {}, {}, nullptr, true);
}

}  // namespace pty
