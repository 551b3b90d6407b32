// Runs the built program in a pseudo-terminal and reads back what it shows
// through libvterm, a terminal emulator in a library: cells (characters and
// attributes), the cursor, the exit code and the terminal's mode after the
// program ended.
//
//   pty::Program p;                        // 80x25, TERM=xterm-256color, a fresh temp dir
//   ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
//   EXPECT_EQ(p.screen().cp437_at(0, 0), 0xDA);
//   EXPECT_EQ(p.screen().pc_attr_at(0, 0), 0x4E);
//   p.send_key("ESC");
//   EXPECT_EQ(p.wait_exit(), 0);
//   EXPECT_TRUE(p.tty_cooked());
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace pty {

// A terminal screen fed with bytes.
class VtScreen {
public:
    VtScreen(int rows, int cols);
    ~VtScreen();
    VtScreen(const VtScreen&) = delete;
    VtScreen& operator=(const VtScreen&) = delete;

    void feed(const char* bytes, size_t n);
    void resize(int rows, int cols);
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // What the emulator would send back to the program (answers to queries).
    std::function<void(const char*, size_t)> reply;

    // The character of a cell: as Unicode (a blank for an empty cell), and
    // as the code page 437 byte that shows as it (-1 when there is none).
    char32_t unicode_at(int row, int col) const;
    int cp437_at(int row, int col) const;
    // A row, or the whole screen (rows joined by '\n'), as UTF-8 text.
    std::string row_text(int row) const;
    std::string text() const;
    bool contains(const std::string& utf8) const;

    struct Attrs {
        int fg = -1, bg = -1;  // colour index 0-255; -1 for the default colour
        bool bold = false, blink = false, reverse = false, underline = false;
    };
    Attrs attrs_at(int row, int col) const;
    // The PC attribute byte that the cell's colours and blink stand for
    // (ANSI colour numbers turned back into the PC's); -1 when a colour is
    // the default or outside the 16 (8 for the background).
    int pc_attr_at(int row, int col) const;

    struct Cursor {
        int row, col;
        bool visible;
        bool block;  // false: underline or bar
    };
    Cursor cursor() const;

private:
    friend struct VtCallbacks;
    VTerm* vt_;
    VTermScreen* screen_;
    int rows_, cols_;
    bool cursor_visible_ = true;
    bool cursor_block_ = true;
    std::string pending_;  // the start of a UTF-8 character not yet whole
};

struct Options {
    std::string term = "xterm-256color";  // empty: TERM not set
    std::string lang = "C.UTF-8";  // LANG
    int rows = 25, cols = 80;
    // More "NAME=value" entries; nothing else is inherited. A program built
    // with the sanitizers is always told to write its reports to a file of
    // the harness, which hands them to sanitizer_report_hook when the
    // program is done.
    std::vector<std::string> env;
    std::string cwd;               // empty: a fresh temporary directory, removed afterwards
    std::string binary = DALK_BINARY;
    std::vector<std::string> args;  // the program's arguments
    // When given, run in the child instead of the binary (the program's own
    // pieces on a real terminal); what it returns is the exit code.
    std::function<int()> main;
};

// The state folder (XDG_STATE_HOME, which holds the undo journal) that
// every program the tests run is given unless its options name another:
// one for each test (each run of it, when tests are repeated), made at its
// first use and removed with the others at the end of the test process,
// so that no test writes into the user's own and none finds the runs of
// another in its journal (a full journal drops its oldest runs and says so
// on standard error).
const std::string& state_home();
// The entry for a program's environment, when env does not hold one yet.
void add_state_home(std::vector<std::string>& env);

// How long a wait for a state gives the program by default: it ends as soon
// as the state is there, and a loaded machine (the sanitizers, the suite
// in parallel) may take seconds for what takes milliseconds alone.
constexpr int WAIT_MS = 20000;

// Called with each sanitizer report of a program once it is done (the pty
// tests make it a test failure); without a hook the report is printed and
// the process aborts.
inline void (*sanitizer_report_hook)(const std::string& report) = nullptr;

// The program running in a pseudo-terminal. Output is read while waiting
// (wait_for_text, wait_until, wait_exit, pump).
class Program {
public:
    explicit Program(const Options& options = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const VtScreen& screen() const { return screen_; }
    const std::string& dir() const { return dir_; }
    pid_t pid() const { return pid_; }
    // Every byte the program has written so far.
    const std::string& output() const { return output_; }

    // Reads output for up to timeout_ms (returns early once done() holds).
    bool wait_until(const std::function<bool()>& done, int timeout_ms = WAIT_MS);
    bool wait_for_text(const std::string& utf8, int timeout_ms = WAIT_MS);
    void pump(int timeout_ms);

    void send(const std::string& bytes);
    // Sends a named key as xterm does: "ESC", "Enter", "Ctrl-Enter", "Tab",
    // "Shift-Tab", "Backspace", "Ctrl-Backspace", "Up", "Down", "Left",
    // "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "Ctrl-Home",
    // "Ctrl-End", "Ctrl-Left", "Ctrl-Right", "Ctrl-T", "Ctrl-U", "Ctrl-Y",
    // "Ctrl-R", "F1", "KP." (kitty's code). After ESC it waits until the
    // program has taken it as a lone ESC, so that the next key does not
    // join it.
    void send_key(const std::string& name);
    // Sets the terminal's size (the program gets SIGWINCH).
    void resize(int rows, int cols);
    void signal(int sig);

    // The exit code, 128 + the signal when a signal ended it, or nothing
    // when it is still running after timeout_ms.
    std::optional<int> wait_exit(int timeout_ms = WAIT_MS);
    bool running() const { return !status_; }
    // The terminal's modes now (the parent keeps the terminal open, so they
    // can be read after the program has ended).
    termios tty_modes() const;
    // Canonical input, echo, signals and output processing all on.
    bool tty_cooked() const;

private:
    bool reap(bool block);
    Options options_;
    VtScreen screen_;
    std::string dir_;
    bool own_dir_ = false;
    std::string reports_;  // where sanitizer reports are written
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string output_;
};

}  // namespace pty
