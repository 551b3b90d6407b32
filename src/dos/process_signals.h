// The signals that end the process, whether or not it runs on a terminal:
// each catchable one that ends a process by default first puts back what
// was registered (the terminal's modes) and then takes its course; all
// but the crash signals can be held back while a file is rewritten, so
// that the rewrite is never cut in the middle by them. SIGXFSZ is ignored:
// a write past the file size limit fails (EFBIG) like a write to a full
// disk, and the program's own error path reports it.
#pragma once

namespace dos::signals {

// Installs the handlers (once; later calls do nothing).
void install();

// Called, async-signal-safely, by a handler before the signal takes its
// course, and by take_course; null for nothing. Installs the handlers.
void on_termination(void (*restore)());

// Holds the terminating signals back until release (the crash signals
// cannot be held: a crash is reported at once). A signal that came in
// between takes effect at release. Holds do not nest; they hold the
// calling thread's signals (a thread of the program's own blocks them
// all).
void hold();
void release();

// From now on SIGINT and SIGTERM end nothing: they ask the program to stop
// what it is doing (a run without a terminal takes that for ESC), and
// stop_requested tells which came. Held back during a rewrite like the
// others.
void stop_on_interrupt();
int stop_requested();  // the signal, or 0

// From now on a write to a pipe that nobody reads any more fails (EPIPE)
// instead of ending the process by SIGPIPE: for output whose every write
// the program checks itself.
void ignore_broken_pipes();

// Runs the registered restore, then ends the process by sig with its
// default action (also when sig is held back).
[[noreturn]] void take_course(int sig);

// Puts back sig's default action, unblocks it and raises it: the process
// ends or stops as it would have without a handler, and, where it stops,
// goes on here afterwards. Async-signal-safe; a handler of sig that wants
// to be called again reinstalls itself after.
void raise_by_default(int sig);

}  // namespace dos::signals
