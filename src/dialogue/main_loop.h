// The entry's start-up and its endless cycle of form, checks and run.
#pragma once

namespace dalk {

// Clears the screen, draws the frame, registers help and sets the initial
// values of the run parameters.
void start_up();
// One turn of the cycle: the form, the checks, the audit trail and a run.
// Returns when the turn is over; ESC in the form ends the program.
void cycle();

// The initial values of the run parameters.
void set_initial_values();
// The start of every turn: a work file that nobody holds kept under a .SAV
// name (and the user told), the counters zeroed.
void begin_turn();

// The rest of a turn after the form: the file specs compiled, the checks
// (a failure shows its message and steers the next form), the audit trail
// opened, the run, the audit trail closed. True when the run searched;
// false when a check refused the values, the audit trail could not be
// opened or the path led nowhere (each said in its message box).
bool check_and_run();

}  // namespace dalk
