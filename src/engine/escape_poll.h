// The run's poll of the keyboard, before each directory entry and before
// each record.
#pragma once

namespace dalk {

// When a key is waiting: reads it, empties the kit's queue and tells
// whether it was ESC. Any other key is dropped. False when no key waits.
bool escape_pressed();

}  // namespace dalk
