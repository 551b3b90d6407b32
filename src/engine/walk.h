// One run: the walk over the directory tree.
#pragma once

namespace dalk {

// Draws the panel's labels, walks the tree from PATH, hands every matching
// file to record processing and ends with the run's message box. False
// when the path did not lead to a directory ("'Path For Files' is
// invalid"): nothing was searched.
bool do_it();

// One run as the main loop makes it: AUDIT trimmed, the audit trail opened
// when AUDIT names one, the run, the trail closed. When the trail cannot be
// opened its message box is shown instead of the run (NO_AUDIT).
enum class RunEnd { NO_AUDIT, INVALID_PATH, SEARCHED };
RunEnd run_with_audit();

// Puts the engine's state back as at start-up (tests): no search in
// progress, the patterns, the walk's levels and the record buffers empty,
// no name excluded, the work files let go and their notes forgotten.
void reset_engine();

}  // namespace dalk
