// The real terminal: raw mode on the controlling terminal, the screen grid
// shown through ANSI sequences, keys decoded into DOS key codes.
//
// The screen is sent at most about 60 times a second while it changes (a
// change held back goes out at the next change or key poll after the
// period), and always before a key is awaited; code that draws and then
// works long without reading or polling keys should call
// kit::screen_show(), and a state that must reach the terminal however
// briefly it stands is taken with kit::screen_keep(). The alternate screen
// is used where the terminal has one. In raw
// mode Ctrl-C is an ordinary key (a run takes it for ESC); Ctrl-Z suspends
// the program with the terminal put back, and going on shows the screen
// again. A terminal smaller than 80x25
// shows a notice instead of the screen; keys are then dropped (Ctrl-C
// quits) until it is enlarged, and the screen is repainted.
#pragma once

namespace term {

// Opens the controlling terminal, switches it to raw mode (on its alternate
// screen, where it has one) and installs it as the kit's display and
// keyboard. False when there is no terminal to use, or one that cannot
// place the cursor (TERM unset, dumb): *failure then says so for the user,
// and errno why (0: no reason of the system's).
bool start(const char** failure);

// Puts the terminal back as it was found: cooked mode, default colours,
// cursor shown, key protocols off. With clear_screen the screen is cleared
// and the cursor put in the top-left corner first.
void stop(bool clear_screen);

}  // namespace term
