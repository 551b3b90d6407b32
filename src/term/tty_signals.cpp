#include "term/tty_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "dos/process_signals.h"

namespace term::tty {

namespace {

// After the terminal's own start: auto-wrap off and the screen cleared
// (a terminal that does not know a request may have echoed it).
constexpr char START[] = "\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
// Default attributes, cursor shown, auto-wrap on (the terminal's own reset
// is sent after it).
constexpr char RESTORE[] = "\x1b[0m\x1b[?25h\x1b[?7h";
constexpr char CLEAR[] = "\x1b[H\x1b[2J";

int tty_fd = -1;
termios cooked_mode, raw_mode;
// The terminal's own sequences, kept where a handler can send them.
char own_enter[128], own_reset[64], own_leave[64];
int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t resized = 0, continued = 0;
// Whether raw mode and the terminal's own start are in force: entered once
// after each restore (a second alternate-screen switch would save the
// cursor of the alternate screen over the shell's).
volatile sig_atomic_t entered = 0;

void send(const char* s, size_t n) {
    while (n) {
        ssize_t w = ::write(tty_fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

template <size_t N>
void send(const char (&s)[N]) { send(s, N - 1); }

void wake() {
    int saved = errno;
    char b = 1;
    [[maybe_unused]] ssize_t w = ::write(wake_pipe[1], &b, 1);
    errno = saved;
}

void send_text(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    send(s, n);
}

template <size_t N>
void keep(char (&into)[N], const char* s) {
    size_t n = 0;
    for (; s[n] && n + 1 < sizeof into; ++n) into[n] = s[n];
    into[n] = '\0';
}

void enter_raw() {
    if (entered) return;
    entered = 1;
    tcsetattr(tty_fd, TCSANOW, &raw_mode);
    send_text(own_enter);
    send(START);
}

void handle(int sig, void (*fn)(int)) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
}

// What a signal that ends the process puts back first.
void restore_and_clear() { restore(true); }

// Job control: put the terminal back, stop; on going on, raw mode again
// (on_continue) and a repaint from the program's loop.
void on_continue(int) {
    int saved = errno;
    enter_raw();
    continued = 1;
    wake();
    errno = saved;
}

void on_stop(int) {
    int saved = errno;
    restore(true);
    dos::signals::raise_by_default(SIGTSTP);
    handle(SIGTSTP, on_stop);
    errno = saved;
    // Going on: SIGCONT has usually done this already, but a stop that the
    // system discarded (an orphaned process group) sends no SIGCONT.
    on_continue(SIGCONT);
}

void on_resize(int) {
    resized = 1;
    wake();
}

}  // namespace

bool take(int fd, const termios& cooked, const termios& raw, const Sequences& own) {
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    keep(own_enter, own.enter);
    keep(own_reset, own.reset);
    keep(own_leave, own.leave);
    tty_fd = fd;
    cooked_mode = cooked;
    raw_mode = raw;
    dos::signals::on_termination(restore_and_clear);
    handle(SIGTSTP, on_stop);
    handle(SIGCONT, on_continue);
    handle(SIGWINCH, on_resize);
    enter_raw();
    return true;
}

void give_back(bool clear_screen) {
    restore(clear_screen);
    dos::signals::on_termination(nullptr);
    for (int s : {SIGTSTP, SIGCONT, SIGWINCH}) signal(s, SIG_DFL);
    ::close(wake_pipe[0]);
    ::close(wake_pipe[1]);
    wake_pipe[0] = wake_pipe[1] = -1;
    tty_fd = -1;
}

void restore(bool clear_screen) {
    if (tty_fd < 0) return;
    entered = 0;
    send(RESTORE);
    send_text(own_reset);
    if (clear_screen) send(CLEAR);
    send_text(own_leave);
    tcsetattr(tty_fd, TCSAFLUSH, &cooked_mode);
}

int wake_fd() { return wake_pipe[0]; }

void drain_wake() {
    char buf[64];
    while (::read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

bool take_resized() {
    if (!resized) return false;
    resized = 0;
    return true;
}

bool take_continued() {
    if (!continued) return false;
    continued = 0;
    return true;
}

}  // namespace term::tty
