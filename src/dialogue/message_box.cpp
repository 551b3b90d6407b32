#include <cstring>

#include "dialogue/exits.h"
#include "platform/window.h"

namespace dalk {

namespace {
constexpr int WIDEST = 76;  // the longest message whose box fits the screen

// A message too long for the screen keeps its start up to the first ": "
// (the fixed text) and as much of its end (the end of a path) as fits,
// joined by "...".
const char* fit_message(const char* message, char (&shown)[WIDEST + 1]) {
    size_t n = std::strlen(message);
    if (n <= WIDEST) return message;
    const char* colon = std::strstr(message, ": ");
    size_t head = colon && colon - message + 2 <= WIDEST / 2 ? colon - message + 2 : WIDEST / 2 - 2;
    size_t tail = WIDEST - head - 3;
    std::memcpy(shown, message, head);
    std::memcpy(shown + head, "...", 3);
    std::memcpy(shown + head + 3, message + n - tail, tail + 1);
    return shown;
}
}  // namespace

int press_a_key(int wrow) {
    kit::WCENTERS(wrow, 199, "Press any key to continue");
    kit::HIDECUR();
    return kit::WAITKEY();
}

void message_box(const char* message) {
    char room[WIDEST + 1];
    const char* text = fit_message(message, room);
    int n = static_cast<int>(std::strlen(text));
    int w = n + 3 < 30 ? 30 : n + 3;
    int left = (80 - w) / 2;
    kit::WOPEN(14, left, 17, left + w, 1, 78, 79);
    kit::WCENTERS(0, 79, text);
    press_a_key(1);
    kit::WCLOSE();
    kit::SHOWCUR();
}

}  // namespace dalk
