/*
 * Shows a message with the cursor hidden until a key is pressed, then closes the box and returns
 * that key.
 */
#include "dialogue/message_box.h"

#include "kit/window.h"
#include "shared/text_box.h"

namespace dalk {

int press_a_key(int wrow) {
    kit::WCENTERS(wrow, 199, "Press any key to continue");
    kit::HIDECUR();
    return kit::WAITKEY();
}

int message_box(const char* message) {
    open_text_box(17, message);
    int answer = press_a_key(1);
    kit::WCLOSE();
    kit::SHOWCUR();
    return answer;
}

}  // namespace dalk
