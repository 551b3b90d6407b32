// The parameter form: thirteen fields bound to the run parameters.
#pragma once

namespace dalk {

// Builds the form anew from the buffers and lets the user edit it. Returns
// 1 when it was left with ESC, 0 when it was completed.
int read_form();

}  // namespace dalk
