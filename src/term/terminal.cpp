// The controlling terminal as the kit's display and keyboard.
#include "term/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "dos/process_signals.h"
#include "kit/keyboard.h"
#include "kit/screen.h"
#include "term/ansi_writer.h"
#include "term/cheap_clock.h"
#include "term/key_decoder.h"
#include "term/terminal_caps.h"
#include "term/tty_signals.h"
#include "term/word_wrap.h"

namespace term {

namespace {

// At most one flush of the screen, and one look at the keyboard from
// key_ready, per period: about 60 a second.
constexpr int PERIOD_MS = 16;
constexpr unsigned POLLS_PER_LOOK = 16;
// The screen changes the terminal hears of at once (see screen_changed).
constexpr unsigned CHANGES_PER_NOTICE = 32;
// Screen states kept for the next refresh are sent sooner when their bytes
// reach this many.
constexpr size_t MOST_UNSENT = 16 * 1024;

class FdOutput final : public Output {
public:
    explicit FdOutput(int fd) : fd_(fd) {}
    void write(const char* s, size_t n) override {
        while (n) {
            ssize_t w = ::write(fd_, s, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return;  // the terminal is gone; a hang-up follows
            s += w;
            n -= static_cast<size_t>(w);
        }
    }

private:
    int fd_;
};

class Terminal final : public kit::Display, public kit::KeySource {
public:
    Terminal(int fd, const TerminalCaps& caps, uint8_t erase)
        : fd_(fd), out_(fd), writer_(out_, caps.colours, caps.glyphs, caps.shapes), decoder_(erase) {
        check_size();
    }

    void changed() override {
        if (coarse_ms() - flushed_at_ >= PERIOD_MS) show();
    }

    void show() override {
        if (!render()) return;
        send();
    }

    // The grid is rendered now and sent with the next refresh (at once when
    // the period allows, or when much is waiting): a screen that changes
    // faster than the period keeps every state so taken in the terminal's
    // byte stream, at the cost of one write per period.
    void keep() override {
        if (!render()) return;
        if (writer_.unsent() >= MOST_UNSENT || coarse_ms() - flushed_at_ >= PERIOD_MS) send();
    }

    bool monochrome() const override { return writer_.colours() == Colours::MONO; }
    int fd() const { return fd_; }

    // Called once per record and per entry by a run: the clock is read
    // every POLLS_PER_LOOK calls only, which at that pace is well within a
    // period.
    bool key_ready() override {
        if (ready_) return true;
        if (++polls_ % POLLS_PER_LOOK != 0) return false;
        int64_t now = coarse_ms();
        if (now - polled_at_ < PERIOD_MS) return false;
        polled_at_ = now;
        show();
        wait_for_input(0);
        ready_ = next_key(coarse_ms());
        return ready_ != 0;
    }

    kit::KeyCode read_key() override {
        for (;;) {
            show();
            if (ready_) {
                kit::KeyCode k = ready_;
                ready_ = 0;
                return k;
            }
            int64_t now = coarse_ms();
            if (small_)
                drop_keys();
            else
                ready_ = next_key(now);
            if (!ready_) wait_for_input(decoder_.wait_ms(now));
        }
    }

    // What was typed before the screen as it stands reached the terminal is
    // thrown away; what was typed since it was sent answers what it shows
    // (a box drawn and sent at once, then waited on) and is kept.
    void discard_typed_ahead() override {
        if (small_ || (render() && writer_.unsent() > 0)) {
            tcflush(fd_, TCIFLUSH);  // typed before the screen now drawn
            if (!small_) send();
        }
        decoder_.clear();  // read before the last send
        ready_ = 0;
    }

private:
    // False while the screen cannot be shown.
    bool render() {
        service();
        if (small_) return false;
        kit::write_deferred_cells();
        writer_.render(kit::SCREEN);
        return true;
    }

    void send() {
        if (writer_.unsent() > 0) absorb();
        writer_.send();
        flushed_at_ = coarse_ms();
    }

    // What the terminal sent so far is read before a screen is sent, so
    // that it counts as typed before it (see discard_typed_ahead). A
    // hang-up is left to the next look at the keyboard: a screen is also
    // sent during a copy-back, which must not end half-way.
    void absorb() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
        char buf[512];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) decoder_.feed(buf, static_cast<size_t>(n), coarse_ms());
    }

    // The next decoded key. Ctrl-Z, which raw mode delivers as a key,
    // suspends the program as it would in a cooked terminal: the stop
    // handler puts the terminal back, and on going on the screen is shown
    // again whole.
    kit::KeyCode next_key(int64_t now) {
        kit::KeyCode k;
        while ((k = decoder_.next(now)) == kit::key::CTRL_Z) {
            raise(SIGTSTP);
            service();
            show();
        }
        return k;
    }

    // What the signal handlers asked for: a new size, a repaint after a stop.
    void service() {
        bool resized = tty::take_resized();
        bool continued = tty::take_continued();
        if (resized || continued) check_size();
    }

    void check_size() {
        winsize ws{};
        if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
            ws.ws_row = kit::ROWS;  // a terminal that does not tell: take it as big enough
            ws.ws_col = kit::COLS;
        }
        // 24 rows show the screen without its bottom row, the key hints.
        small_ = ws.ws_row < kit::ROWS - 1 || ws.ws_col < kit::COLS;
        writer_.show_rows(ws.ws_row);
        if (small_) show_notice(ws.ws_col, ws.ws_row);
    }

    // The notice in lines broken between words at the terminal's width.
    void show_notice(int cols, int rows) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "DALK needs a terminal of at least %dx%d; this one is %dx%d. "
                      "Please enlarge it.\n(Ctrl-C quits.)",
                      kit::COLS, kit::ROWS - 1, cols, rows);
        std::string shown = "\x1b[0m\x1b[H\x1b[2J\x1b[?7h\x1b[?25h" + wrap_words(text, cols) + "\x1b[?7l";
        out_.write(shown.data(), shown.size());
    }

    // Waits up to timeout_ms (-1: for ever) for bytes from the terminal or a
    // word from a signal handler, and feeds what the terminal sent. The
    // bytes are taken before the word, so that keys typed while the screen
    // was too small are dropped even when the resize came with them.
    void wait_for_input(int timeout_ms) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {tty::wake_fd(), POLLIN, 0}};
        if (poll(fds, 2, timeout_ms) <= 0) return;
        if (fds[0].revents & POLLIN) {
            char buf[512];
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) dos::signals::take_course(SIGHUP);
            if (n > 0) decoder_.feed(buf, static_cast<size_t>(n), coarse_ms());
            if (small_) drop_keys();
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            dos::signals::take_course(SIGHUP);  // the terminal has gone away
        }
        if (fds[1].revents) {
            tty::drain_wake();
            service();
        }
    }

    // While the screen cannot be shown keys are dropped; Ctrl-C then quits,
    // as an interrupt would, for a terminal that cannot be enlarged.
    void drop_keys() {
        int64_t now = coarse_ms();
        while (kit::KeyCode k = decoder_.next(now))
            if (k == kit::key::CTRL_C) dos::signals::take_course(SIGINT);
    }

    int fd_;
    FdOutput out_;
    AnsiWriter writer_;
    KeyDecoder decoder_;
    kit::KeyCode ready_ = 0;  // a key decoded by key_ready, not yet read
    bool small_ = false;
    int64_t flushed_at_ = 0;
    int64_t polled_at_ = 0;
    unsigned polls_ = 0;
};

Terminal* active = nullptr;

// Why the form cannot be shown on a terminal without cursor addressing,
// with TERM's name shown harmlessly.
const char* cannot_place_cursor() {
    static char told[200];
    const char* name = std::getenv("TERM");
    if (!name || !*name)
        return "TERM is not set: the form needs a terminal that can place the cursor (--run makes a run without it)";
    char shown[41];
    size_t n = 0;
    for (; name[n] && n + 1 < sizeof shown; ++n) shown[n] = name[n] > ' ' && name[n] < 0x7F ? name[n] : '?';
    shown[n] = '\0';
    std::snprintf(told, sizeof told,
                  "the terminal (TERM=%s) cannot place the cursor, which the form needs (--run makes a run without it)",
                  shown);
    return told;
}

void stop_at_exit() { stop(false); }

}  // namespace

bool start(const char** failure) {
    if (active) return true;
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios cooked;
    if (fd < 0 || tcgetattr(fd, &cooked) != 0) {
        *failure = "no terminal to run on";
        int why = errno;
        if (fd >= 0) ::close(fd);
        errno = why;
        return false;
    }
    termios raw = cooked;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    TerminalCaps caps = terminal_caps(fd);
    if (!caps.addressable) {
        *failure = cannot_place_cursor();
        ::close(fd);
        errno = 0;
        return false;
    }
    if (!tty::take(fd, cooked, raw, {caps.enter.c_str(), caps.reset.c_str(), caps.leave.c_str()})) {
        *failure = "cannot set up the terminal";
        int why = errno;
        ::close(fd);
        errno = why;
        return false;
    }
    uint8_t erase = cooked.c_cc[VERASE] == 0x08 ? 0x08 : 0x7F;
    active = new Terminal(fd, caps, erase);
    kit::set_display(active);
    kit::changes_per_notice = CHANGES_PER_NOTICE;
    kit::set_key_source(active);
    static const bool at_exit = std::atexit(stop_at_exit) == 0;  // once, however often started
    (void)at_exit;
    return true;
}

void stop(bool clear_screen) {
    if (!active) return;
    if (!clear_screen) active->show();
    kit::set_display(nullptr);
    kit::set_key_source(nullptr);
    tty::give_back(clear_screen);
    ::close(active->fd());
    delete active;
    active = nullptr;
}

}  // namespace term
