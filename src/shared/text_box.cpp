/*
 * Opens a centred window for one line of text, first cutting the middle out of a text too long for
 * an 80-column screen.
 */
#include "shared/text_box.h"

#include <cstring>

#include "kit/window.h"

namespace dalk {

namespace {
constexpr int WIDEST = 76;  // the longest text whose box fits the screen

const char* fit_to_screen(const char* text, char (&shown)[WIDEST + 1]) {
    size_t n = std::strlen(text);
    if (n <= WIDEST) return text;
    const char* colon = std::strstr(text, ": ");
    // A lead-in up to ": " is kept whole when it takes at most 38 characters: 12 leave 61 for the
    // tail. Otherwise 36 + 3 + 37 make 76.
    size_t head = colon && colon - text + 2 <= WIDEST / 2 ? colon - text + 2 : WIDEST / 2 - 2;
    size_t tail = WIDEST - head - 3;
    std::memcpy(shown, text, head);
    std::memcpy(shown + head, "...", 3);
    std::memcpy(shown + head + 3, text + n - tail, tail + 1);
    return shown;
}
}  // namespace

void open_text_box(int end_row, const char* text) {
    char room[WIDEST + 1];
    const char* shown = fit_to_screen(text, room);
    // The widest text, 76, gives w = 79 and left = 0, so the right edge is column 79.
    int w = static_cast<int>(std::strlen(shown)) + 3;
    if (w < 30) w = 30;
    int left = (80 - w) / 2;
    kit::WOPEN(14, left, end_row, left + w, 1, 78, 79);
    kit::WCENTERS(0, 79, shown);
}

}  // namespace dalk
