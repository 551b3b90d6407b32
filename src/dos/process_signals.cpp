#include "dos/process_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace dos::signals {

namespace {

// Default action: end the process. The crash signals are raised by the
// fault itself; the others come from outside (a user, a timer, a pipe).
constexpr int HELD[] = {SIGTERM, SIGINT,  SIGHUP,    SIGQUIT, SIGPIPE, SIGALRM,
                        SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};
constexpr int CRASHES[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

void (*volatile restore_hook)() = nullptr;
bool installed = false;
volatile sig_atomic_t interrupt_stops = 0, stop_signal = 0;

void on_signal(int sig) {
    if (interrupt_stops && (sig == SIGINT || sig == SIGTERM)) {
        stop_signal = sig;
        return;
    }
    take_course(sig);
}

void set_held(int how) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : HELD) sigaddset(&set, s);
    pthread_sigmask(how, &set, nullptr);
}

}  // namespace

void install() {
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // While one handler restores, no other signal interrupts it.
    for (int s : HELD) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESTART;
    for (int s : HELD) sigaction(s, &sa, nullptr);
    for (int s : CRASHES) sigaction(s, &sa, nullptr);
    signal(SIGXFSZ, SIG_IGN);
}

void on_termination(void (*restore)()) {
    install();
    restore_hook = restore;
}

void stop_on_interrupt() {
    install();
    interrupt_stops = 1;
}

int stop_requested() { return stop_signal; }

void ignore_broken_pipes() {
    install();
    signal(SIGPIPE, SIG_IGN);
}

void hold() { set_held(SIG_BLOCK); }
void release() { set_held(SIG_UNBLOCK); }

void take_course(int sig) {
    if (auto restore = restore_hook) restore();
    raise_by_default(sig);
    _exit(128 + sig);  // the default action was to go on (it never is for these)
}

void raise_by_default(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

}  // namespace dos::signals
