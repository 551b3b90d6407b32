/*
 * Feeds scripted keys to the kit and reads back the screen grid, through a display and key source
 * that a Headless installs and removes.
 */
#include "support/headless.h"

#include "kit/window.h"

namespace test {

void ScriptedKeys::type_text(const std::string& text) {
    for (unsigned char c : text) pending.push_back(kit::key_for_char(c));
}

kit::KeyCode ScriptedKeys::read_key() {
    // on_empty may type more keys, so the queue is tested again before the throw.
    if (pending.empty() && on_empty) on_empty();
    if (pending.empty()) throw std::runtime_error("the key script ran out");
    kit::KeyCode k = pending.front();
    pending.pop_front();
    return k;
}

Headless::Headless(bool mono) : display(mono) {
    kit::reset_kit();
    kit::set_display(&display);
    kit::set_key_source(&keys);
    kit::VIDEOINIT();
}

Headless::~Headless() {
    kit::reset_kit();
    kit::set_display(nullptr);
    kit::set_key_source(nullptr);
}

std::string row_text(int row, int from, int to) {
    // Both ends are included: columns 3 to 5 give three characters.
    std::string s;
    for (int c = from; c <= to; ++c) s.push_back(static_cast<char>(kit::SCREEN.cell[row][c].ch));
    return s;
}

uint8_t attr_at(int row, int col) { return kit::SCREEN.cell[row][col].attr; }
uint8_t char_at(int row, int col) { return kit::SCREEN.cell[row][col].ch; }

}  // namespace test
