// The parameter form (the program's own thirteen fields on the kit's form)
// on the headless screen, fed keys from the input:
//   0x00-0x1F  an editing or moving key from KEYS below
//   0xFF       the key code in the next two bytes (low byte first)
//   otherwise  the key a PC keyboard gives for that character
// The form is read again and again, as the main loop does, until the input
// is used up; then ESC leaves it. ESC in the action or audit-detail menu
// ends the program: the exit hook throws, and the run ends there.
//
// Checked after each read: every buffer zero-terminated within its field's
// length and nothing written past that (canary bytes behind it); a
// completed form leaves each buffer exactly its field's length, an
// abandoned one leaves it as it was brought to that length; the menus'
// choices are in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogue/param_form.h"
#include "fuzz_support.h"
#include "kit/key_codes.h"
#include "kit/text_ops.h"
#include "kit/window.h"
#include "shared/run_state.h"
#include "support/headless.h"
#include "support/notices.h"

namespace {

using namespace kit::key;

constexpr kit::KeyCode KEYS[] = {
    TAB, SHIFT_TAB, ENTER, CTRL_ENTER, BACKSPACE, CTRL_BACKSPACE, HOME, END, UP, DOWN, LEFT,
    RIGHT, INS, DEL, CTRL_HOME, CTRL_END, CTRL_LEFT, CTRL_RIGHT, CTRL_T, CTRL_U, CTRL_Y, CTRL_R,
    PGUP, PGDN, ESC, F1, KEYPAD_DOT, DOT,
};

constexpr uint8_t CANARY = 0xA5;

struct Buffer {
    char* text;
    size_t size;  // the buffer's own size
    size_t length;  // its field's length
};

const Buffer BUFFERS[] = {
    {dalk::PATH, sizeof dalk::PATH, 25},       {dalk::SUBS, sizeof dalk::SUBS, 1},
    {dalk::F_SPEC[0], sizeof dalk::F_SPEC[0], 12}, {dalk::F_SPEC[1], sizeof dalk::F_SPEC[1], 12},
    {dalk::F_SPEC[2], sizeof dalk::F_SPEC[2], 12}, {dalk::S_FROM, sizeof dalk::S_FROM, 50},
    {dalk::F_LEN_S, sizeof dalk::F_LEN_S, 2},   {dalk::ACTION, sizeof dalk::ACTION, 44},
    {dalk::AUDIT, sizeof dalk::AUDIT, 40},     {dalk::SUMM, sizeof dalk::SUMM, 11},
    {dalk::S_TO, sizeof dalk::S_TO, 50},       {dalk::T_LEN_S, sizeof dalk::T_LEN_S, 2},
    {dalk::CSE, sizeof dalk::CSE, 1},
};

// The run parameters as the program starts, with canaries behind each
// field's length.
void start_values() {
    dalk::reset_run_state();
    for (const Buffer& b : BUFFERS) std::memset(b.text, CANARY, b.size);
    const char* initial[] = {"", "Y", "", "", "", "", "", dalk::sr_text[dalk::SR], "DALK.LOG",
                             dalk::summaries[dalk::SUMMARY], "", "", "Y"};
    for (size_t i = 0; i < std::size(BUFFERS); ++i) std::strcpy(BUFFERS[i].text, initial[i]);
}

void check_buffers() {
    for (const Buffer& b : BUFFERS) {
        FUZZ_CHECK(std::memchr(b.text, 0, b.length + 1) != nullptr);
        for (size_t i = b.length + 1; i < b.size; ++i) FUZZ_CHECK(uint8_t(b.text[i]) == CANARY);
    }
    FUZZ_CHECK(dalk::SR >= 0 && dalk::SR <= 2 && dalk::SUMMARY >= 0 && dalk::SUMMARY <= 1);
}

struct Script {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int escapes = 0;

    bool used_up() const { return at >= size; }
    // Types the next key of the input, one at a time, so that a wait that
    // throws typed-ahead keys away loses none of the input; then ESC.
    void next(test::ScriptedKeys& keys) {
        if (used_up()) {
            FUZZ_CHECK(++escapes <= 4);  // ESC leaves the form or a menu at once
            keys.type(ESC);
            return;
        }
        uint8_t b = data[at++];
        if (b < 0x20) {
            keys.type(KEYS[b % std::size(KEYS)]);
        } else if (b == 0xFF && at + 2 <= size) {
            keys.type(kit::KeyCode(data[at] | data[at + 1] << 8));
            at += 2;
        } else {
            keys.type(kit::key_for_char(b));
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test::Headless screen;
    test::RecordedNotices notices;
    Script script{data, size};
    screen.keys.on_empty = [&] { script.next(screen.keys); };
    start_values();
    kit::WOPEN(4, 0, 23, 79, 5, 31, 31);
    try {
        for (int reads = 0; reads < 64; ++reads) {
            char before[std::size(BUFFERS)][64];
            for (size_t i = 0; i < std::size(BUFFERS); ++i) {
                std::memcpy(before[i], BUFFERS[i].text, BUFFERS[i].size);
                kit::STRSETSZ(before[i], int(BUFFERS[i].length));
            }
            int result = dalk::read_form();
            FUZZ_CHECK(result == 0 || result == 1);
            check_buffers();
            for (size_t i = 0; i < std::size(BUFFERS); ++i) {
                const Buffer& b = BUFFERS[i];
                if (result == 0) FUZZ_CHECK(std::strlen(b.text) == b.length);
                else FUZZ_CHECK(std::strcmp(b.text, before[i]) == 0);
            }
            if (script.used_up()) break;
        }
    } catch (const test::ExitCalled&) {
        check_buffers();
    }
    return 0;
}
