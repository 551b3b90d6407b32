// The checks on what the form holds, and its normalisation for the run.
#pragma once

namespace dalk {

// Converts the two lengths, trims the texts and runs the checks in their
// order. On the first failure shows its message, corrects a length field
// when due, queues the keys that take the next form to the field at fault
// and returns false. When all pass, normalises the path and pads the two
// strings to their lengths, and returns true.
bool check_parameters();

}  // namespace dalk
