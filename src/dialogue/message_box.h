// The message box: a message in a box over the active window, answered
// with any key.
#pragma once

namespace dalk {

// Writes "Press any key to continue" centred on a row of the active window
// and waits for a key; returns its character code.
int press_a_key(int wrow);

// The message box: shows the message, waits for a key, closes. Returns
// the character code of the key.
int message_box(const char* message);

}  // namespace dalk
