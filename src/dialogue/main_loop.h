// The entry's start-up and its endless cycle of form, checks and run.
#pragma once

namespace dalk {

// Clears the screen, draws the frame, registers help and sets the initial
// values of the run parameters.
void start_up();
// One turn of the cycle: the form, the checks, the audit trail and a run.
// Returns when the turn is over; ESC in the form ends the program.
void cycle();

}  // namespace dalk
