// The real terminal: raw mode on the controlling terminal, the screen grid
// shown through ANSI sequences, keys decoded into DOS key codes.
#pragma once

namespace term {

// Opens the controlling terminal, switches it to raw mode and installs it as
// the kit's display and keyboard. False, with a line on standard error,
// when there is no terminal to use.
bool start();

// Puts the terminal back as it was found: cooked mode, default colours,
// cursor shown, key protocols off. With clear_screen the screen is cleared
// and the cursor put in the top-left corner first.
void stop(bool clear_screen);

// Termination signals (SIGTERM, SIGHUP, SIGINT) arriving between these two
// calls take effect only at allow_signals, so that what runs between them
// is never cut in the middle.
void defer_signals();
void allow_signals();

}  // namespace term
