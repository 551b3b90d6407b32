#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "term/terminal.h"

namespace {

// A termination signal between defer and allow takes effect at allow, with
// its default action; what runs in between is not cut short.
TEST(TerminalSignalsDeathTest, DeferredSignalTakesEffectAtAllow) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        EXPECT_EXIT(
            {
                term::defer_signals();
                raise(sig);
                std::fputs("finished the copy", stderr);
                term::allow_signals();
                _exit(0);
            },
            ::testing::KilledBySignal(sig), "finished the copy");
    }
}

}  // namespace
