#include "term/key_decoder.h"

#include "ascii/ascii.h"

#include "term/cp437.h"

namespace term {

using kit::KeyCode;
namespace key = kit::key;

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr KeyCode CTRL_A = 0x1E01;  // the prefix key

// Modifier bits, as in xterm's and kitty's parameter m - 1.
constexpr int SHIFT = 1, ALT = 2, CTRL = 4;

enum Named { UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL,
             F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
             TAB, ENTER, BKSP, NONE };

// The PC's codes for each key: plain, with Shift, with Ctrl, with Alt.
constexpr KeyCode NAMED[NONE][4] = {
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
};

KeyCode named(Named k, int mods) {
    if (k == NONE) return 0;
    int column = mods & CTRL ? 2 : mods & ALT ? 3 : mods & SHIFT ? 1 : 0;
    return NAMED[k][column];
}

// The modifier bits of xterm's parameter m (1 or missing: none).
int modifiers(int m) { return m > 1 ? (m - 1) & (SHIFT | ALT | CTRL) : 0; }

// The key of a final letter in "CSI 1 ; m X" and "ESC O X".
Named letter_key(uint8_t f) {
    switch (f) {
        case 'A': return UP;
        case 'B': return DOWN;
        case 'C': return RIGHT;
        case 'D': return LEFT;
        case 'H': return HOME;
        case 'F': return END;
        case 'P': return F1;
        case 'Q': return F2;
        case 'R': return F3;
        case 'S': return F4;
        default: return NONE;
    }
}

// The key of "CSI n ~" (and rxvt's "CSI n ^", "CSI n $", "CSI n @").
Named tilde_key(int n) {
    switch (n) {
        case 1: case 7: return HOME;
        case 2: return INS;
        case 3: return DEL;
        case 4: case 8: return END;
        case 5: return PGUP;
        case 6: return PGDN;
        case 11: case 12: case 13: case 14: case 15: return static_cast<Named>(F1 + n - 11);
        case 17: case 18: case 19: case 20: case 21: return static_cast<Named>(F6 + n - 17);
        case 23: return F11;
        case 24: return F12;
        default: return NONE;
    }
}

// A character typed on the numeric keypad, with the keypad's scan code.
KeyCode keypad_char(uint8_t ch, int mods) {
    uint8_t scan;
    switch (ch) {
        case '0': scan = 0x52; break;
        case '1': scan = 0x4F; break;
        case '2': scan = 0x50; break;
        case '3': scan = 0x51; break;
        case '4': scan = 0x4B; break;
        case '5': scan = 0x4C; break;
        case '6': scan = 0x4D; break;
        case '7': scan = 0x47; break;
        case '8': scan = 0x48; break;
        case '9': scan = 0x49; break;
        case '.': scan = 0x53; break;
        case '*': scan = 0x37; break;
        case '-': scan = 0x4A; break;
        case '+': scan = 0x4E; break;
        case '/': scan = 0x35; break;
        default: scan = static_cast<uint8_t>(kit::key_for_char(ch) >> 8);
    }
    if (mods & (CTRL | ALT)) return static_cast<KeyCode>(scan << 8);
    return static_cast<KeyCode>(scan << 8 | ch);
}

// Keypad keys in the application keypad's "ESC O x" form.
KeyCode ss3_keypad(uint8_t f, int mods) {
    if (f >= 'p' && f <= 'y') return keypad_char(static_cast<uint8_t>('0' + f - 'p'), mods);
    switch (f) {
        case 'n': return keypad_char('.', mods);
        case 'j': return keypad_char('*', mods);
        case 'k': return keypad_char('+', mods);
        case 'l': return keypad_char(',', mods);
        case 'm': return keypad_char('-', mods);
        case 'o': return keypad_char('/', mods);
        case 'X': return keypad_char('=', mods);
        case 'M': return named(ENTER, mods);
        default: return 0;
    }
}

// The kitty keyboard protocol's own numbers for the keypad keys.
constexpr int KP_FIRST = 57399, KP_LAST = 57426;
KeyCode kitty_keypad(int code, int mods) {
    if (code <= 57408) return keypad_char(static_cast<uint8_t>('0' + code - 57399), mods);
    static constexpr char CHARS[] = "./*-+";  // 57409 to 57413
    if (code <= 57413) return keypad_char(static_cast<uint8_t>(CHARS[code - 57409]), mods);
    switch (code) {
        case 57414: return named(ENTER, mods);
        case 57415: return keypad_char('=', mods);
        case 57416: return keypad_char(',', mods);
        default: break;
    }
    static constexpr Named NAV[] = {LEFT, RIGHT, UP, DOWN, PGUP, PGDN, HOME, END, INS, DEL};
    return named(NAV[code - 57417], mods);
}

KeyCode with_ctrl(KeyCode k) {
    switch (k) {
        case key::ENTER: return key::CTRL_ENTER;
        case key::BACKSPACE: return key::CTRL_BACKSPACE;
        case key::LEFT: return key::CTRL_LEFT;
        case key::RIGHT: return key::CTRL_RIGHT;
        case key::HOME: return key::CTRL_HOME;
        case key::END: return key::CTRL_END;
        default: return k;
    }
}

// The parameters of a control sequence: up to four numbers; sub-parameters
// after ':' are ignored.
struct Params {
    int value[4] = {0, 0, 0, 0};
    int count = 0;
    int operator[](int i) const { return value[i]; }
};

}  // namespace

void KeyDecoder::feed(const char* bytes, size_t n, int64_t now_ms) {
    bytes_.erase(0, head_);  // what was decoded; at most a sequence's start remains
    head_ = 0;
    bytes_.append(bytes, n);
    fed_at_ = now_ms;
}

void KeyDecoder::clear() {
    bytes_.clear();
    head_ = 0;
    prefix_ = false;
}

int KeyDecoder::held_delay() const {
    return bytes_.size() - head_ == 1 && bytes_[head_] == ESC ? ESC_DELAY_MS : SEQUENCE_DELAY_MS;
}

int KeyDecoder::wait_ms(int64_t now_ms) const {
    size_t n = bytes_.size() - head_;
    if (n == 0) return -1;
    if (parse(reinterpret_cast<const uint8_t*>(bytes_.data()) + head_, n).used) return 0;
    int64_t left = held_delay() - (now_ms - fed_at_);
    return left > 0 ? static_cast<int>(left) : 0;
}

KeyCode KeyDecoder::next(int64_t now_ms) {
    for (;;) {
        size_t n = bytes_.size() - head_;
        if (n == 0) return 0;
        Parsed r = parse(reinterpret_cast<const uint8_t*>(bytes_.data()) + head_, n);
        if (r.used == 0) {
            if (now_ms - fed_at_ < held_delay()) return 0;
            // Nothing more came: a lone ESC is the ESC key; the start of an
            // unfinished sequence is thrown away.
            r.key = n == 1 && bytes_[head_] == ESC ? key::ESC : 0;
            r.used = n;
        }
        head_ += r.used;
        if (r.key == 0) continue;
        if (prefix_) {
            prefix_ = false;
            return with_ctrl(r.key);
        }
        if (r.key == CTRL_A) {
            prefix_ = true;
            continue;
        }
        return r.key;
    }
}

KeyCode KeyDecoder::control_key(uint8_t b) const {
    if (b == 0x08 || b == 0x7F) return b == erase_ ? key::BACKSPACE : key::CTRL_BACKSPACE;
    switch (b) {
        case 0x09: return key::TAB;
        case 0x0A: return key::CTRL_ENTER;
        case 0x0D: return key::ENTER;
        case ESC: return key::ESC;
        default:
            // Ctrl with a letter or one of @ [ \ ] ^ _: that key's scan code.
            return static_cast<KeyCode>((kit::key_for_char(static_cast<uint8_t>(b + 0x40)) & 0xFF00) | b);
    }
}

// A key given by its character code, as CSI-u and modifyOtherKeys send it.
KeyCode KeyDecoder::unicode_key(uint32_t code, int mods) const {
    switch (code) {
        case 27: return mods & ALT ? 0x0100 : key::ESC;
        case 13: return named(ENTER, mods);
        case 9: return named(TAB, mods);
        case 8: case 127: return named(BKSP, mods);
        default: break;
    }
    if (code >= KP_FIRST && code <= KP_LAST) return kitty_keypad(static_cast<int>(code), mods);
    if (code < 0x20) return mods ? 0 : control_key(static_cast<uint8_t>(code));
    if (code < 0x7F) {
        auto ch = static_cast<uint8_t>(code);
        if (mods & SHIFT) ch = ascii::upper(ch);
        KeyCode plain = kit::key_for_char(ch);
        if ((mods & (CTRL | ALT)) == CTRL && ((ch >= '@' && ch <= '_') || (ch >= 'a' && ch <= 'z')))
            return control_key(ch & 0x1F);
        if (mods & (CTRL | ALT)) return plain & 0xFF00;
        return plain;
    }
    if (mods & (CTRL | ALT)) return 0;
    int cp = unicode_to_cp437(code);
    return cp > 0 ? static_cast<KeyCode>(cp) : 0;
}

KeyDecoder::Parsed KeyDecoder::parse(const uint8_t* p, size_t n) const {
    uint8_t b = p[0];
    if (b == ESC) {
        if (n == 1) return {0, 0};
        uint8_t c = p[1];
        if (c == '[' || c == 'O') return parse_csi(p, n);
        if (c == ESC) return {1, key::ESC};  // ESC, then whatever follows
        if (c == '\t') return {2, key::SHIFT_TAB};  // the Linux console's Shift-Tab
        if (c >= 0x80) {  // Alt with a non-ASCII character: nothing
            Parsed r = parse_utf8(p + 1, n - 1);
            return {r.used ? r.used + 1 : 0, 0};
        }
        // Alt with a key: the key's scan code alone, as the PC gives it.
        KeyCode k = c < 0x20 || c == 0x7F ? control_key(c) : kit::key_for_char(c);
        return {2, static_cast<KeyCode>(k & 0xFF00)};
    }
    if (b < 0x20 || b == 0x7F) return {1, control_key(b)};
    if (b < 0x80) return {1, kit::key_for_char(b)};
    return parse_utf8(p, n);
}

KeyDecoder::Parsed KeyDecoder::parse_utf8(const uint8_t* p, size_t n) const {
    uint8_t b = p[0];
    size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 0) return {1, 0};
    uint32_t u = b & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if (i >= n) return {0, 0};
        if ((p[i] & 0xC0) != 0x80) return {i, 0};
        u = u << 6 | (p[i] & 0x3F);
    }
    return {len, unicode_key(u, 0)};
}

// "ESC [ ..." or "ESC O ...": parameters, intermediates and a final byte.
KeyDecoder::Parsed KeyDecoder::parse_csi(const uint8_t* p, size_t n) const {
    constexpr size_t LONGEST = 64;
    bool ss3 = p[1] == 'O';
    size_t i = 2;
    if (!ss3 && n > 2 && p[2] == '[') {  // the Linux console's F1 to F5
        if (n < 4) return {0, 0};
        uint8_t f = p[3];
        return {4, f >= 'A' && f <= 'E' ? named(static_cast<Named>(F1 + f - 'A'), 0) : KeyCode{0}};
    }
    Params par;
    bool odd = false;  // private markers or intermediates: not a key
    bool sub = false;
    for (;; ++i) {
        // No final byte within the longest sequence: cut there, however the
        // bytes arrived, so that what follows reads the same either way.
        if (i == LONGEST) return {LONGEST, 0};
        if (i == n) return {0, 0};
        uint8_t c = p[i];
        if (c >= '0' && c <= '9') {
            if (par.count == 0) par.count = 1;
            int& v = par.value[par.count - 1];
            if (!sub && v < 1000000) v = v * 10 + (c - '0');
        } else if (c == ';') {
            if (par.count == 0) par.count = 1;
            if (par.count < 4) ++par.count; else odd = true;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= 0x3C && c <= 0x3F) {
            odd = true;
        } else if (c == '$' && !ss3 && par.count) {
            break;  // rxvt's Shift form, "CSI 2 $"
        } else if (c >= 0x20 && c <= 0x2F) {
            odd = true;
        } else if (c >= 0x40 && c <= 0x7E) {
            break;
        } else {
            return {i, 0};  // a byte that cannot be in a sequence: drop what came before it
        }
    }
    size_t used = i + 1;
    if (odd) return {used, 0};
    uint8_t f = p[i];
    if (ss3) {
        int mods = modifiers(par.count >= 2 ? par[1] : par[0]);
        if (f >= 'a' && f <= 'd') {  // rxvt's Ctrl-arrows
            static constexpr Named ARROWS[] = {UP, DOWN, RIGHT, LEFT};
            return {used, named(ARROWS[f - 'a'], mods | CTRL)};
        }
        if (Named k = letter_key(f); k != NONE) return {used, named(k, mods)};
        return {used, ss3_keypad(f, mods)};
    }
    int mods = modifiers(par[1]);
    switch (f) {
        case 'Z': return {used, key::SHIFT_TAB};
        case 'a': case 'b': case 'c': case 'd': {  // rxvt's Shift-arrows
            static constexpr Named ARROWS[] = {UP, DOWN, RIGHT, LEFT};
            return {used, named(ARROWS[f - 'a'], SHIFT)};
        }
        case 'u': return {used, unicode_key(static_cast<uint32_t>(par[0]), mods)};
        case '~':
            if (par[0] == 27) return {used, unicode_key(static_cast<uint32_t>(par[2]), mods)};
            return {used, named(tilde_key(par[0]), mods)};
        case '^': return {used, named(tilde_key(par[0]), CTRL)};
        case '$': return {used, named(tilde_key(par[0]), SHIFT)};
        case '@': return {used, named(tilde_key(par[0]), CTRL | SHIFT)};
        default: return {used, named(letter_key(f), mods)};
    }
}

}  // namespace term
