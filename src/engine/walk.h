// One run: the walk over the directory tree.
#pragma once

namespace dalk {

// Draws the panel's labels, walks the tree from PATH, hands every matching
// file to record processing and ends with the run's message box.
void do_it();

}  // namespace dalk
