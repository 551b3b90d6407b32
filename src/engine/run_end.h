// What the end of a run tells besides its counts: that it was stopped
// before its end (ESC or Ctrl-C at the walk's poll, in a file's records, or
// as the answer to one of the run's boxes), and how many files it passed
// over without a box (SKIP_BINARY). Its audit block ends with a line
// for each, so that a trail never reads as a whole run when it was not.
#pragma once

#include <cstdint>

namespace dalk {

// The start of a run: not stopped, no binary file passed over.
void start_run_end();

// The run is stopped in the middle of the current file, PATH_FILE, after
// ESC (record processing then tells the walk so): in Replace, and in
// Simulate, which foretells it, a file with a changed record is left as it
// was, so it leaves the run's totals and the stop line names it.
void stop_run_in_file();
// The run ends here: the walk's poll found ESC, or one of the run's boxes
// (a file's, or one of a directory not searched) was answered with it.
void note_run_stopped();
// Whether the run was stopped before its end.
bool run_stopped();

// SKIP_BINARY: a binary file passed over without its box, and a file that
// the text rules would cut (which is seldom text: an image, say) the same.
void count_binary_passed_over();
void count_cut_passed_over();

// The last lines of the run's audit block: how many files SKIP_BINARY
// passed over without a box (also shown, a line on standard error in a
// batch run), and the stop. Before the audit trail is closed.
void end_run_block();

}  // namespace dalk
