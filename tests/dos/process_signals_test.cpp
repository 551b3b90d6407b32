#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "dos/process_signals.h"

namespace {

void say_restored() {
    constexpr char text[] = "restored";
    [[maybe_unused]] ssize_t w = write(2, text, sizeof text - 1);
}

void no_core_dumps() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

class ProcessSignalsDeathTest : public ::testing::TestWithParam<int> {};

// A terminating signal raised while signals are held takes effect at
// release, with its default action, after what ran in between and after
// the registered restore.
TEST_P(ProcessSignalsDeathTest, AHeldSignalRestoresAndTakesEffectAtRelease) {
    const int sig = GetParam();
    EXPECT_EXIT(
        {
            no_core_dumps();
            dos::signals::on_termination(say_restored);
            dos::signals::hold();
            raise(sig);
            std::fputs("finished the copy, ", stderr);
            dos::signals::release();
            _exit(0);
        },
        ::testing::KilledBySignal(sig), "finished the copy, restored");
}

INSTANTIATE_TEST_SUITE_P(Terminating, ProcessSignalsDeathTest,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                                           SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A crash cannot wait: it restores and ends the process at once, held or not.
TEST(ProcessSignalsDeathTest, ACrashRestoresAtOnce) {
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS}) {
        EXPECT_EXIT(
            {
                no_core_dumps();
                dos::signals::on_termination(say_restored);
                dos::signals::hold();
                raise(sig);
                std::fputs("went on", stderr);
                _exit(0);
            },
            ::testing::KilledBySignal(sig), "^restored$");
    }
}

// A write past the file size limit fails like a write to a full disk: the
// exit code tells how the second write ended.
[[noreturn]] void write_past_the_limit() {
    dos::signals::install();
    char name[] = "/tmp/dalk-fsize-XXXXXX";
    int fd = mkstemp(name);
    unlink(name);
    rlimit limit{};
    limit.rlim_cur = 4096;
    limit.rlim_max = RLIM_INFINITY;
    setrlimit(RLIMIT_FSIZE, &limit);
    static char block[8192];
    [[maybe_unused]] ssize_t fits = write(fd, block, sizeof block);  // the first 4096 bytes
    errno = 0;
    ssize_t w = write(fd, block, sizeof block);
    _exit(w == -1 && errno == EFBIG ? 3 : 4);
}

TEST(ProcessSignalsDeathTest, AWritePastTheSizeLimitFails) {
    EXPECT_EXIT(write_past_the_limit(), ::testing::ExitedWithCode(3), "");
}

}  // namespace
