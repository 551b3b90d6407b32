// One run from the command line without a screen or a terminal, for
// scripts: the same checks, walk, record processing, work file, copy-back
// and audit trail as a run from the form. The messages the form shows in
// its box go to standard error as lines ("dalk: ..."); at the end the
// panel's counts go to standard output as one line. SIGINT and SIGTERM stop
// the run as ESC does.
#pragma once

#include "dialogue/command_line.h"

namespace dalk {

// The exit code: 0 after the run; 1 through the error exit (a file that
// could not be opened, created, read or written); 2 when no run took place
// (a failed check, an audit trail that cannot be opened, a path that leads
// nowhere); 128 + the signal when a signal stopped the run.
int batch_run(const Command& command);

}  // namespace dalk
