// The two ways in which the program ends, and the messages they leave.
#pragma once

namespace dalk {

// Installs the message box and the exits as the program's notices
// (error, normal_exit and error_exit).
void install_exits();

// What an exit does before the process ends: closes the open streams,
// clears the screen and shows the cursor.
void close_down();

}  // namespace dalk
