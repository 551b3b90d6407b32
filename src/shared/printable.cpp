#include "shared/printable.h"

namespace dalk {

namespace {
// The length of the valid UTF-8 character that begins at text[at], other
// than a C1 control; 0 when none does.
size_t character_at(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) n = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) n = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) n = 4;
    else return 0;
    if (lead == 0xC2) low = 0xA0;  // U+0080-U+009F are the C1 controls
    if (lead == 0xE0) low = 0xA0;  // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    if (at + n > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < n; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return n;
}
}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[at]);
        if (b >= 0x20 && b < 0x7F) {
            out += char(b);
            ++at;
            continue;
        }
        if (size_t n = b >= 0x80 ? character_at(text, at) : 0) {
            out.append(text, at, n);
            at += n;
            continue;
        }
        const char octal[] = {'\\', char('0' + (b >> 6)), char('0' + ((b >> 3) & 7)), char('0' + (b & 7))};
        out.append(octal, sizeof octal);
        ++at;
    }
    return out;
}

}  // namespace dalk
