// The checks on what the form holds, and its normalisation for the run.
#pragma once

namespace dalk {

// Converts the two lengths, trims the texts and runs the checks in their
// order. On the first failure shows its message, corrects a length field
// when due, queues the keys that take the next form to the field at fault
// and returns false. When all pass, strips trailing backslashes from the
// path and pads the two strings to their lengths, and returns true. (The
// cycle trims the audit trail name after a pass.)
//
// A length from 51 to 99 is refused right after the test of that string
// against its length ("Search string length must be 50 or less", "New
// string length must be 50 or less"), the cursor on the length field: the
// strings' buffers hold at most 50 characters.
bool check_parameters();

// Queue n Tab / n Shift-Tab keystrokes for the next form.
void put_tab(int n);
void put_backtab(int n);

}  // namespace dalk
