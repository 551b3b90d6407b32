// The message box and the two ways in which the program ends.
#pragma once

namespace dalk {

// Writes "Press any key to continue" centred on a row of the active window
// and waits for a key; returns its character code.
int press_a_key(int wrow);

// The message box: shows the message, waits for a key, closes. Returns
// the character code of the key.
int message_box(const char* message);

// A message as a line on standard error: "dalk: ", the text and, when
// given, ": " and the file it is about, without the blanks that fill a
// file's name out to 12 characters.
void print_message_line(const char* text, const char* subject = nullptr);

// Installs the message box and the exits as the program's notices
// (error, normal_exit and error_exit).
void install_exits();

// What an exit does before the process ends: closes the open streams,
// clears the screen and shows the cursor.
void close_down();

}  // namespace dalk
