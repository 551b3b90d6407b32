// The two ways in which the program ends, and the messages they leave.
#pragma once

namespace dalk {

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
