/*
 * Works in place on texts in the caller's buffers, allocating nothing and never learning a
 * buffer's size, so room for growth is the caller's duty. Both searches share one template, and
 * the deletions search first and then close the gap.
 */
#include "kit/text_ops.h"

#include <cstring>

#include "ascii/ascii.h"

namespace kit {

namespace {
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

template <bool Fold>
char* find(const char* sub, const char* text) {
    // Tries each start in turn; the inner loop also stops at the end of text. An empty sub matches
    // at the first character, but an empty text gives null even then.
    size_t n = std::strlen(sub);
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        if constexpr (Fold) {
            while (i < n && p[i] && ascii::upper(p[i]) == ascii::upper(sub[i])) ++i;
        } else {
            while (i < n && p[i] && p[i] == sub[i]) ++i;
        }
        if (i == n) return const_cast<char*>(p);
    }
    return nullptr;
}

char* remove_at(char* at, size_t n) {
    // The ranges overlap, hence memmove; the + 1 carries the terminator along.
    std::memmove(at, at + n, std::strlen(at + n) + 1);
    return at;
}
}  // namespace

char* STRSETSZ(char* text, int n) {
    int len = static_cast<int>(std::strlen(text));
    // Runs only for a shorter text; the buffer needs n + 1 bytes.
    for (int i = len; i < n; ++i) text[i] = ' ';
    text[n] = '\0';
    return text;
}

char* STRTRIM(char* text) {
    size_t len = std::strlen(text);
    while (len > 0 && is_space(text[len - 1])) --len;
    text[len] = '\0';
    return text;
}

long CVTCL(const char* text) {
    while (is_space(*text)) ++text;
    bool negative = false;
    // Steps past either sign: " -12x" gives -12.
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    long value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
    return negative ? -value : value;
}

char* STRINC(const char* sub, const char* text) { return find<false>(sub, text); }
char* STRIINC(const char* sub, const char* text) { return find<true>(sub, text); }

char* STRDEL(const char* sub, char* text) {
    char* at = STRINC(sub, text);
    if (!at) return nullptr;
    remove_at(at, std::strlen(sub));
    return text;
}

char* STRIDEL(const char* sub, char* text) {
    char* at = STRIINC(sub, text);
    if (!at) return nullptr;
    remove_at(at, std::strlen(sub));
    return text;
}

char* STRINS(const char* ins, char* text, int pos) {
    size_t n = std::strlen(ins);
    char* at = text + pos;
    // The tail moves up before ins is copied into the gap: "XY" into "abcd" at 1 gives "aXYbcd".
    std::memmove(at + n, at, std::strlen(at) + 1);
    std::memcpy(at, ins, n);
    return text;
}

}  // namespace kit
