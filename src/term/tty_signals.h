// The terminal's modes and the signals that must put it back: one place
// that knows how to restore the terminal with async-signal-safe calls only,
// so that the same restore serves the exits, job control and, registered
// with the process's signals (dos/process_signals.h), every signal that
// ends the program.
#pragma once

#include <termios.h>

namespace term::tty {

// Takes over the terminal fd: registers its restore with the process's
// terminating signals, installs the handlers of SIGTSTP, SIGCONT and
// SIGWINCH, then switches to raw mode and sends the start sequences.
// start is sent after the start sequences (the terminal's own set-up, such
// as enabling its line-drawing set), restore_shape with the restore (the
// cursor's own shape); both short, and kept.
// False when the self-pipe cannot be made.
bool take(int fd, const termios& cooked, const termios& raw, const char* start,
          const char* restore_shape);
// Restores the terminal (see restore) and puts the default handlers back.
void give_back(bool clear_screen);

// Cooked mode, default attributes, cursor shown with its default shape,
// auto-wrap on, key protocols off; with clear_screen the screen is then
// cleared and the cursor homed. Async-signal-safe.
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
