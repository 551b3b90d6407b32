// The terminal's modes and the signals that must put it back: one place
// that knows how to restore the terminal with async-signal-safe calls only,
// so that the same restore serves the exits, job control and, registered
// with the process's signals (dos/process_signals.h), every signal that
// ends the program.
#pragma once

#include <termios.h>

namespace term::tty {

// The terminal's own sequences (terminal_caps): enter is sent as raw
// mode begins, before the screen is cleared (the alternate screen, key
// protocols, the line-drawing set); reset with the restore (key protocols
// off, the cursor's own shape); leave last, after the clear (the shell's
// screen again). Each short, and kept.
struct Sequences {
    const char* enter;
    const char* reset;
    const char* leave;
};

// Takes over the terminal fd: registers its restore with the process's
// terminating signals, installs the handlers of SIGTSTP, SIGCONT and
// SIGWINCH, then switches to raw mode and sends the start sequences.
// False when the self-pipe cannot be made.
bool take(int fd, const termios& cooked, const termios& raw, const Sequences& own);
// Restores the terminal (see restore) and puts the default handlers back.
void give_back(bool clear_screen);

// Cooked mode, default attributes, cursor shown with its default shape,
// auto-wrap on, key protocols off; with clear_screen the screen is then
// cleared and the cursor homed; then the shell's screen again where the
// terminal has an alternate one. Async-signal-safe.
void restore(bool clear_screen);

// The read end of the self-pipe that the handlers write to, for poll.
int wake_fd();
// Empties the self-pipe.
void drain_wake();
// True once after the terminal was resized / after the process continued
// from a stop (the terminal is in raw mode again and was cleared).
bool take_resized();
bool take_continued();

}  // namespace term::tty
