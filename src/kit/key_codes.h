// 16-bit DOS key codes: the keyboard scan code in the high byte, the
// character in the low byte (0 for keys without a character).
#pragma once

#include <cstdint>

namespace kit {

using KeyCode = uint16_t;

namespace key {
constexpr KeyCode ESC = 0x011B;
constexpr KeyCode ENTER = 0x1C0D;
constexpr KeyCode CTRL_ENTER = 0x1C0A;
constexpr KeyCode TAB = 0x0F09;
constexpr KeyCode SHIFT_TAB = 0x0F00;
constexpr KeyCode BACKSPACE = 0x0E08;
constexpr KeyCode CTRL_BACKSPACE = 0x0E7F;
constexpr KeyCode HOME = 0x4700;
constexpr KeyCode END = 0x4F00;
constexpr KeyCode UP = 0x4800;
constexpr KeyCode DOWN = 0x5000;
constexpr KeyCode LEFT = 0x4B00;
constexpr KeyCode RIGHT = 0x4D00;
constexpr KeyCode PGUP = 0x4900;
constexpr KeyCode PGDN = 0x5100;
constexpr KeyCode INS = 0x5200;
constexpr KeyCode DEL = 0x5300;
constexpr KeyCode CTRL_HOME = 0x7700;
constexpr KeyCode CTRL_END = 0x7500;
constexpr KeyCode CTRL_LEFT = 0x7300;
constexpr KeyCode CTRL_RIGHT = 0x7400;
constexpr KeyCode CTRL_T = 0x1414;
constexpr KeyCode CTRL_U = 0x1615;
constexpr KeyCode CTRL_Y = 0x1519;
constexpr KeyCode CTRL_R = 0x1312;
constexpr KeyCode F1 = 0x3B00;
constexpr KeyCode CTRL_C = 0x2E03;
constexpr KeyCode CTRL_Z = 0x2C1A;
constexpr KeyCode DOT = 0x342E;         // "." on the main keyboard
constexpr KeyCode KEYPAD_DOT = 0x532E;  // "." on the keypad
}  // namespace key

// The key code that a PC keyboard gives for a printable character
// (0x20 to 0x7E): its scan code in the high byte, the character in the low.
// Other bytes get scan code 0.
KeyCode key_for_char(uint8_t ch);

}  // namespace kit
