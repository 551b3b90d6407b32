// Turns the bytes a terminal sends into the 16-bit PC key codes of
// key_codes.h. A pure function of the bytes and of the time they arrived:
// the caller passes the time in, so tests need no clock.
//
// What it understands: plain characters (with their PC scan codes), control
// characters, xterm's CSI and SS3 forms with modifiers ("ESC [ 1 ; 5 D"),
// xterm's modifyOtherKeys ("ESC [ 27 ; 5 ; 13 ~"), CSI-u and the kitty
// keyboard protocol ("ESC [ 13 ; 5 u", keypad codes 57399 and up), rxvt's
// forms ("ESC O d", "ESC [ 7 ^", "ESC [ 2 $"), the Linux console's F1 to F5
// ("ESC [ [ A") and UTF-8 text (characters of code page 437 only). A
// sequence it does not know is swallowed whole; one without its final byte
// in its first 64 bytes is swallowed up to there, and the bytes after them
// are read as keys. ESC followed by another key is that key with Alt.
//
// Backspace is the terminal's erase character (^? or ^H, from termios); the
// other of the two is Ctrl-Backspace. LF (Ctrl-J) is Ctrl-Enter.
//
// The prefix key Ctrl-A gives the Ctrl- version of the next key, for
// terminals that cannot send it: Ctrl-A then Enter, Backspace, Left, Right,
// Home or End is Ctrl-Enter, Ctrl-Backspace, Ctrl-Left, Ctrl-Right,
// Ctrl-Home or Ctrl-End; Ctrl-A twice is Ctrl-A itself; any other key after
// Ctrl-A is that key unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/key_codes.h"

namespace term {

class KeyDecoder {
public:
    // How long a lone ESC waits for the rest of a sequence before it counts
    // as the ESC key, and how long an unfinished sequence may wait for its
    // remaining bytes before it is thrown away.
    static constexpr int ESC_DELAY_MS = 25;
    static constexpr int SEQUENCE_DELAY_MS = 250;

    explicit KeyDecoder(uint8_t erase = 0x7F) : erase_(erase) {}
    void set_erase(uint8_t erase) { erase_ = erase; }

    // Adds bytes read from the terminal at time now_ms.
    void feed(const char* bytes, size_t n, int64_t now_ms);
    // The next key, or 0 when no complete key is there at now_ms.
    kit::KeyCode next(int64_t now_ms);
    // Milliseconds from now_ms until the bytes held back (a lone ESC, an
    // unfinished sequence) are decided by next(); -1 when nothing is held.
    int wait_ms(int64_t now_ms) const;
    // Forgets every byte fed and not yet decoded, and a pending prefix.
    void clear();

private:
    struct Parsed {
        size_t used;  // bytes taken; 0 when the sequence is unfinished
        kit::KeyCode key;  // 0 for a sequence that gives no key
    };
    Parsed parse(const uint8_t* p, size_t n) const;
    Parsed parse_csi(const uint8_t* p, size_t n) const;
    Parsed parse_utf8(const uint8_t* p, size_t n) const;
    kit::KeyCode control_key(uint8_t byte) const;
    kit::KeyCode unicode_key(uint32_t code, int mods) const;
    int held_delay() const;

    uint8_t erase_;
    std::string bytes_;
    size_t head_ = 0;
    int64_t fed_at_ = 0;
    bool prefix_ = false;
};

}  // namespace term
