// One run: the walk over the directory tree.
#pragma once

namespace dalk {

// Draws the panel's labels, walks the tree from PATH, hands every matching
// file to record processing and ends with the run's message box. False
// when the path did not lead to a directory ("'Path For Files' is
// invalid"): nothing was searched.
bool do_it();

}  // namespace dalk
