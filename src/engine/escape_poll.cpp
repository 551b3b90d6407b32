/*
 * Tests the first waiting key for ESC and discards any typed behind it.
 */
#include "engine/escape_poll.h"

#include "platform/keyboard.h"

namespace dalk {

bool escape_pressed() {
    if (!kit::KBMHIT()) return false;
    kit::KeyCode key = kit::GETXCH();
    kit::KBCLEAR();
    return key == kit::key::ESC;
}

}  // namespace dalk
