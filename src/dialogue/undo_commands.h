// The undo journal from the command line, without a screen: `dalk --undo`
// puts the last Replace run's files back (`--undo=RUN` an earlier run's),
// `dalk --runs` lists the runs the journal keeps.
#pragma once

#include <string>

namespace dalk {

// Each file put back is named on standard output ("Restored: PATH"), each
// refused or failed one on standard error with the reason, then one line
// tells what was done. The exit code: 0 when every file the run rewrote is
// back; 1 when one was refused, failed or is not covered by the journal; 2
// when nothing was undertaken (no such run, the journal unreadable, the
// run in use); 128 + the signal when SIGINT or SIGTERM stopped it between
// two files.
int undo_command(const std::string& run);

// Every run: its name, when it began, how many files it rewrote and the
// bytes of their originals, where it ran and what it replaced. 0, or 1
// when the journal cannot be read.
int list_runs();

}  // namespace dalk
