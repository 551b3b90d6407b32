#include <cstring>
#include <string>

#include "dialogue/exits.h"
#include "platform/window.h"

namespace dalk {

namespace {
constexpr int WIDEST = 76;  // the longest message whose box fits the screen

// A message too long for the screen keeps its start up to the first ": "
// (the fixed text) and as much of its end (the end of a path) as fits,
// joined by "...".
std::string fit_message(const char* message) {
    std::string text = message;
    if (text.size() <= WIDEST) return text;
    size_t head = text.find(": ");
    head = head != std::string::npos && head + 2 <= WIDEST / 2 ? head + 2 : WIDEST / 2 - 2;
    size_t tail = WIDEST - head - 3;
    return text.substr(0, head) + "..." + text.substr(text.size() - tail);
}
}  // namespace

int press_a_key(int wrow) {
    kit::WCENTERS(wrow, 199, "Press any key to continue");
    kit::HIDECUR();
    return kit::WAITKEY();
}

void message_box(const char* message) {
    std::string text = fit_message(message);
    int n = static_cast<int>(text.size());
    int w = n + 3 < 30 ? 30 : n + 3;
    int left = (80 - w) / 2;
    kit::WOPEN(14, left, 17, left + w, 1, 78, 79);
    kit::WCENTERS(0, 79, text.c_str());
    press_a_key(1);
    kit::WCLOSE();
    kit::SHOWCUR();
}

}  // namespace dalk
