/*
 * Runs a program, or a function in a forked child, on the slave side of a pseudo-terminal and
 * turns what it writes into a libvterm screen that tests can question. Program::pump is the one
 * place where output is read: it drains the master side into output_ and into VtScreen::feed.
 * Nothing is read in the background, so the screen moves on only during a wait, a pump, a send
 * that finds the terminal full, or the pause after ESC. Answers of the emulator travel the other
 * way, through VtScreen::reply into Program::send. The exit status is stored by reap, and
 * running() merely tests whether it is there.
 */
#include "pty/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

#include "term/cp437.h"
#include "term/key_decoder.h"

namespace pty {

// ---- VtScreen ----

struct VtCallbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<VtScreen*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE)
            self->cursor_block_ = value->number == VTERM_PROP_CURSORSHAPE_BLOCK;
        // Nonzero accepts the property; on 0 libvterm would not take over the new value.
        return 1;
    }
    static void output(const char* bytes, size_t n, void* user) {
        auto* self = static_cast<VtScreen*>(user);
        if (self->reply) self->reply(bytes, n);
    }
};

namespace {
// The slots are filled by position, so settermprop has to stay fourth, where libvterm expects it.
const VTermScreenCallbacks SCREEN_CALLBACKS = {
    nullptr, nullptr, nullptr, VtCallbacks::settermprop, nullptr, nullptr, nullptr, nullptr};

// Appends one code point in one to four bytes. U+2554, for example, takes the three-byte branch:
// 0xE0 | 2, 0x80 | 0x15, 0x80 | 0x14, which gives E2 95 94.
void append_utf8(std::string& s, char32_t u) {
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | u >> 6);
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        s += static_cast<char>(0xE0 | u >> 12);
        s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | u >> 18);
        s += static_cast<char>(0x80 | (u >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Yields the palette index, or -1 both for the default colour and for a direct RGB colour, so
// callers cannot tell these two apart.
int colour_index(const VTermColor& c, bool is_fg) {
    if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (!VTERM_COLOR_IS_INDEXED(&c)) return -1;
    return c.indexed.idx;
}

// ANSI and PC colour numbers differ in red and blue; the swap is its own inverse.
int pc_colour(int ansi) { return (ansi & 0x0A) | (ansi & 1) << 2 | (ansi & 4) >> 2; }
}  // namespace

VtScreen::VtScreen(int rows, int cols) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    // libvterm keeps this pointer for both sets of callbacks, so the object must stay at its
    // address; the deleted copy operations see to that.
    vterm_output_set_callback(vt_, VtCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

// Frees screen_ as well, which belongs to vt_.
VtScreen::~VtScreen() { vterm_free(vt_); }

// libvterm loses a UTF-8 character whose bytes are split over two writes
// after plain text, so a character cut off at the end of a read is held
// back until its remaining bytes arrive.
void VtScreen::feed(const char* bytes, size_t n) {
    pending_.append(bytes, n);
    size_t whole = pending_.size();
    // Looks back for the lead byte of the last character. If E2 94 80 is cut after 94, back = 1
    // meets a continuation byte and back = 2 meets E2, whose length 3 exceeds 2, so those two
    // bytes are held. Three steps suffice, because an incomplete character has at most three
    // bytes. When no lead byte turns up, everything is passed on.
    for (size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
        unsigned char c = static_cast<unsigned char>(pending_[pending_.size() - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (static_cast<size_t>(length) > back) whole = pending_.size() - back;
        break;
    }
    vterm_input_write(vt_, pending_.data(), whole);
    pending_.erase(0, whole);
}

void VtScreen::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
}

char32_t VtScreen::unicode_at(int row, int col) const {
    VTermScreenCell cell;
    // A position outside the screen reads as a blank rather than as an error.
    if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) return U' ';
    return cell.chars[0] ? cell.chars[0] : U' ';
}

int VtScreen::cp437_at(int row, int col) const { return term::unicode_to_cp437(unicode_at(row, col)); }

// Every column adds a character, trailing blanks included. A byte offset in the result equals the
// column only as long as all characters before it are ASCII.
std::string VtScreen::row_text(int row) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) append_utf8(s, unicode_at(row, c));
    return s;
}

std::string VtScreen::text() const {
    std::string s;
    for (int r = 0; r < rows_; ++r) {
        if (r) s += '\n';
        s += row_text(r);
    }
    return s;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool VtScreen::contains(const std::string& utf8) const {
    for (int r = 0; r < rows_; ++r)
        if (row_text(r).find(utf8) != std::string::npos) return true;
    return false;
}

VtScreen::Attrs VtScreen::attrs_at(int row, int col) const {
    VTermScreenCell cell;
    Attrs a;
    if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell)) return a;
    a.fg = colour_index(cell.fg, true);
    a.bg = colour_index(cell.bg, false);
    a.bold = cell.attrs.bold;
    a.blink = cell.attrs.blink;
    a.reverse = cell.attrs.reverse;
    a.underline = cell.attrs.underline != 0;
    return a;
}

// Blink goes to bit 7, the background to bits 4-6 and the foreground to bits 0-3. ANSI red (1)
// becomes 4 and bright yellow (11) becomes 14, so yellow on red gives 0x4E. Bold plays no part: a
// bright foreground has to arrive as index 8-15.
int VtScreen::pc_attr_at(int row, int col) const {
    Attrs a = attrs_at(row, col);
    if (a.fg < 0 || a.fg > 15 || a.bg < 0 || a.bg > 7) return -1;
    return (a.blink ? 0x80 : 0) | pc_colour(a.bg) << 4 | pc_colour(a.fg);
}

VtScreen::Cursor VtScreen::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col, cursor_visible_, cursor_block_};
}

// ---- Program ----

namespace {
// A hex escape swallows all hex digits after it, so a sequence with a letter from a to f or a
// digit right after \x1b must be split into two literals.
const std::map<std::string, std::string> KEYS = {
    {"ESC", "\x1b"},          {"Enter", "\r"},           {"Ctrl-Enter", "\n"},
    {"Tab", "\t"},            {"Shift-Tab", "\x1b[Z"},   {"Backspace", "\x7f"},
    {"Ctrl-Backspace", "\x08"}, {"Up", "\x1b[A"},        {"Down", "\x1b[B"},
    {"Right", "\x1b[C"},      {"Left", "\x1b[D"},        {"Home", "\x1b[H"},
    {"End", "\x1b[F"},        {"PgUp", "\x1b[5~"},       {"PgDn", "\x1b[6~"},
    {"Ins", "\x1b[2~"},       {"Del", "\x1b[3~"},        {"Ctrl-Home", "\x1b[1;5H"},
    {"Ctrl-End", "\x1b[1;5F"}, {"Ctrl-Left", "\x1b[1;5D"}, {"Ctrl-Right", "\x1b[1;5C"},
    {"Ctrl-T", "\x14"},       {"Ctrl-U", "\x15"},        {"Ctrl-Y", "\x19"},
    {"Ctrl-R", "\x12"},       {"F1", "\x1bOP"},          {"KP.", "\x1b[57409u"},
};

std::string make_temp_dir() {
    std::string path = (std::filesystem::temp_directory_path() / "dalk-pty-XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the writable data(). Removing the directory is up
    // to the caller.
    if (!mkdtemp(path.data())) throw std::runtime_error("mkdtemp failed");
    return path;
}

// The options of the sanitizers (ignored by a program built without them):
// every report into a file of dir rather than onto the terminal.
std::vector<std::string> sanitizer_env(const std::string& dir) {
    // The sanitizer runtime adds the process id to this path, so several processes can each leave
    // a report in dir.
    std::string log = "log_path=" + dir + "/report";
    return {"ASAN_OPTIONS=" + log, "UBSAN_OPTIONS=" + log + ":print_stacktrace=1"};
}

// Hands each report found in dir to the hook, or prints it and aborts.
void take_reports(const std::string& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::ifstream in(entry.path());
        std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (sanitizer_report_hook) {
            sanitizer_report_hook(report);
        } else {
            std::fprintf(stderr, "sanitizer report of the program:\n%s", report.c_str());
            std::abort();
        }
    }
}

int elapsed_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - since)
                                .count());
}
}  // namespace

namespace {
// Counts the tests begun, so that a test repeated gets a state folder anew.
struct TestStarts : ::testing::EmptyTestEventListener {
    static inline unsigned count = 0;
    void OnTestStart(const ::testing::TestInfo&) override { ++count; }
};
// Initialised before main runs, so the listener is in place for the first test; googletest owns
// and deletes it.
const bool counting = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestStarts);
    return true;
}();
}  // namespace

const std::string& state_home() {
    static const struct Homes {
        std::string path = make_temp_dir();
        ~Homes() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } homes;
    // The reference handed out stays valid, but a call in a later test changes the string behind
    // it.
    static std::string home;
    home = homes.path + "/" + std::to_string(TestStarts::count);
    std::error_code ignored;
    std::filesystem::create_directory(home, ignored);
    return home;
}

void add_state_home(std::vector<std::string>& env) {
    const std::string key = "XDG_STATE_HOME=";
    for (const std::string& e : env)
        if (e.rfind(key, 0) == 0) return;
    env.push_back(key + state_home());
}

Program::Program(const Options& options) : options_(options), screen_(options.rows, options.cols) {
    dir_ = options.cwd;
    if (dir_.empty()) {
        dir_ = make_temp_dir();
        own_dir_ = true;
    }
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(options.rows);
    ws.ws_col = static_cast<unsigned short>(options.cols);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    // pump reads until read fails and send relies on EAGAIN; with a blocking master both could
    // hang.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    screen_.reply = [this](const char* b, size_t n) { send(std::string(b, n)); };

    reports_ = make_temp_dir();
    std::vector<std::string> env = sanitizer_env(reports_);
    if (!options.term.empty()) env.push_back("TERM=" + options.term);
    env.push_back("LANG=" + options.lang);
    env.insert(env.end(), options.env.begin(), options.env.end());
    // Comes after options.env has been added, so that a state folder named there wins.
    add_state_home(env);
    // envp and argv point into the strings of env, binary and args, so those must not change from
    // here on.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string binary = options.binary;
    std::vector<std::string> args = options.args;
    std::vector<char*> argv{binary.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int slave = dup(slave_);  // login_tty closes it; the dup drops FD_CLOEXEC
        if (login_tty(slave) != 0 || chdir(dir_.c_str()) != 0) _exit(126);
        // Ignored signals and the signal mask survive execve, so both are reset lest the test
        // process's settings reach the program. The :: is needed because Program::signal hides the
        // library function.
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        rlimit no_core{0, 0};  // a program ended by a crash signal leaves no core file
        setrlimit(RLIMIT_CORE, &no_core);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (options.main) {
            for (auto& e : env) putenv(e.data());
            std::fflush(nullptr);
            // _exit runs no static destructors, which in the child would delete the parent's state
            // folders; it does not flush stdio either, hence the fflush before it.
            _exit(options.main());
        }
        // No PATH search takes place, and a relative binary is resolved against dir_, since chdir
        // has already happened.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

Program::~Program() {
    if (running()) {
        kill(pid_, SIGKILL);
        // Blocks until the child is gone, so that it writes nothing more while its reports are
        // read and its directories removed.
        reap(true);
    }
    close(master_);
    close(slave_);
    take_reports(reports_);
    std::error_code ec;
    std::filesystem::remove_all(reports_, ec);
    if (own_dir_) std::filesystem::remove_all(dir_, ec);
}

// The timeout covers only the wait for the first bytes; after that, whatever is there is drained
// without waiting. With 0 it just collects what has already arrived.
void Program::pump(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char buf[8192];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return;
        output_.append(buf, static_cast<size_t>(n));
        screen_.feed(buf, static_cast<size_t>(n));
    }
}

bool Program::wait_until(const std::function<bool()>& done, int timeout_ms) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (done()) return true;
        int left = timeout_ms - elapsed_ms(start);
        if (left <= 0) return false;
        // Slices of at most 20 ms let conditions that do not depend on output, such as a file's
        // size or the program's exit, be noticed soon. The condition is tested again after the
        // last slice, before giving up.
        pump(left < 20 ? left : 20);
    }
}

bool Program::wait_for_text(const std::string& utf8, int timeout_ms) {
    return wait_until([&] { return screen_.contains(utf8); }, timeout_ms);
}

void Program::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EAGAIN) {
            // The terminal's input is full. Reading output meanwhile frees a program that is
            // itself stuck writing and so not reading its keys.
            pump(10);
            continue;
        }
        if (n <= 0) throw std::runtime_error("write to the terminal failed");
        done += static_cast<size_t>(n);
    }
}

void Program::send_key(const std::string& name) {
    auto it = KEYS.find(name);
    if (it == KEYS.end()) throw std::invalid_argument("no such key: " + name);
    send(it->second);
    if (name == "ESC") {
        auto start = std::chrono::steady_clock::now();
        while (elapsed_ms(start) < 3 * term::KeyDecoder::ESC_DELAY_MS) pump(5);
    }
}

void Program::resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    // The emulator changes first, so that what the program redraws on SIGWINCH meets a screen of
    // the new size.
    screen_.resize(rows, cols);
    ioctl(master_, TIOCSWINSZ, &ws);
}

void Program::signal(int sig) { kill(pid_, sig); }

// Stores the status and returns true once the child has ended. Exit code 3 stays 3, while SIGKILL
// (9) becomes 137. A child that is merely stopped does not count as ended, as waitpid is not asked
// for stops.
bool Program::reap(bool block) {
    int st;
    pid_t r = waitpid(pid_, &st, block ? 0 : WNOHANG);
    if (r != pid_) return false;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return true;
}

std::optional<int> Program::wait_exit(int timeout_ms) {
    // running() is asked first because a child already reaped cannot be waited for again.
    wait_until([&] { return !running() || reap(false); }, timeout_ms);
    pump(0);  // what it wrote last
    return status_;
}

termios Program::tty_modes() const {
    termios t{};
    // Asks the parent's own slave descriptor, which stays open until the destructor.
    tcgetattr(slave_, &t);
    return t;
}

bool Program::tty_cooked() const {
    termios t = tty_modes();
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) && (t.c_oflag & OPOST) &&
           (t.c_iflag & ICRNL);
}

}  // namespace pty
