/*
 * Keeps the current help category and a fixed stack of saved ones, both shared by all callers.
 * Pushes on a full stack and pops from an empty one do nothing.
 */
#include "kit/help_category.h"

#include "kit/window.h"

namespace kit {

namespace {
constexpr int STACK_SIZE = 20;
int16_t current = 0;
int16_t stack[STACK_SIZE];
int depth = 0;
}  // namespace

int16_t current_help_category() { return current; }
void set_help_category(int16_t cat) { current = cat; }

void WHELPCAT(int16_t cat) {
    current = cat;
    if (Window* w = active_window()) w->help = cat;
}

void WHELPPCAT(int16_t cat) {
    WHELPUSH();
    WHELPCAT(cat);
}

void WHELPUSH() { WHELPUSHC(current); }

void WHELPUSHC(int16_t cat) {
    if (depth < STACK_SIZE) stack[depth++] = cat;
}

void WHELPOP() {
    if (depth > 0) current = stack[--depth];
}

void WHELPOPC() {
    if (depth > 0) --depth;
}

void WHELPCLR() {
    current = 0;
    depth = 0;
}

int16_t stacked_help_category() {
    // Entries of 0 are passed over: with 5 pushed before 0, the result is 5.
    for (int i = depth - 1; i >= 0; --i)
        if (stack[i] != 0) return stack[i];
    return 0;
}

}  // namespace kit
