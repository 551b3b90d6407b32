// The run's poll of the keyboard, before each directory entry and before
// each record.
#pragma once

#include "kit/keyboard.h"

namespace dalk {

// When a key is waiting: reads it, empties the kit's queue and tells
// whether it was ESC, or Ctrl-C, which a Linux user presses to stop what
// runs. Any other key is dropped. False when no key waits.
inline bool escape_pressed() {
    if (!kit::KBMHIT()) return false;
    kit::KeyCode key = kit::GETXCH();
    kit::KBCLEAR();
    return key == kit::key::ESC || key == kit::key::CTRL_C;
}

}  // namespace dalk
