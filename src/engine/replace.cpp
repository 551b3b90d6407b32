#include "engine/replace.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dalk {

namespace {
inline unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
inline bool is_letter(unsigned char c) { return upper(c) >= 'A' && upper(c) <= 'Z'; }

// How common a byte is in text files: bytes listed earlier are more common;
// bytes not listed count as the rarest.
constexpr const char COMMON_BYTES[] =
    " etaoinsrhldcumfpgwyb,.vk\n0123456789\t-ETAOINSRHLDCUMFPGWYBVK\r()=;:_/\"'xjqz*<>{}[]#&+!?XJQZ";

int commonness(unsigned char c) {
    const char* at = std::strchr(COMMON_BYTES, c);
    return c != 0 && at ? static_cast<int>(sizeof COMMON_BYTES - (at - COMMON_BYTES)) : 0;
}

// For a letter folded, both of its cases count.
int folded_commonness(unsigned char c) {
    if (!is_letter(c)) return commonness(c);
    int a = commonness(upper(c)), b = commonness(upper(c) + 32);
    return a > b ? a : b;
}

template <int (*Rank)(unsigned char)>
size_t rarest(const char* s, size_t n) {
    size_t best = 0;
    for (size_t i = 1; i < n; ++i)
        if (Rank(s[i]) < Rank(s[best])) best = i;
    return best;
}

// The first byte in [p, p + n) that is the letter lower in either case.
const char* scan_letter(const char* p, size_t n, unsigned char lower) {
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(static_cast<char>(lower));
    const __m128i bit = _mm_set1_epi8(0x20);
    for (; n >= 16; p += 16, n -= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, bit), want));
        if (hits) return p + __builtin_ctz(hits);
    }
#endif
    for (; n; ++p, --n)
        if ((static_cast<unsigned char>(*p) | 0x20) == lower) return p;
    return nullptr;
}

bool equal_folded(const char* text, const char* upper_find, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (upper(text[i]) != static_cast<unsigned char>(upper_find[i])) return false;
    return true;
}

template <bool Folded>
char* replace_all(const char* text, size_t len, const Change& change, char* out) {
    const char* end = text + len;
    auto find = [&](const char* from) {
        return Folded ? change.find_folded(from, end) : change.find_exact(from, end);
    };
    const char* hit = find(text);
    if (!hit) return nullptr;
    const char* rep = change.replace_text();
    const size_t rep_len = change.replace_len(), find_len = change.find_len();
    char* o = out;
    const char* p = text;
    do {
        std::memcpy(o, p, hit - p);
        o += hit - p;
        std::memcpy(o, rep, rep_len);
        o += rep_len;
        p = hit + find_len;
    } while ((hit = find(p)));
    std::memcpy(o, p, end - p);
    o += end - p;
    *o = '\0';
    return o;
}
}  // namespace

Change::Change(const char* find, const char* replace)
    : replace_(replace),
      find_len_(strnlen(find, NEW_STRING_CHARS)),
      replace_len_(std::strlen(replace)) {
    std::memcpy(find_, find, find_len_);
    find_[find_len_] = '\0';
    for (size_t i = 0; i <= find_len_; ++i) upper_[i] = static_cast<char>(upper(find_[i]));
    exact_at_ = rarest<commonness>(find_, find_len_);
    folded_at_ = rarest<folded_commonness>(find_, find_len_);
}

// Both searches look for the chosen byte, then compare the whole search
// string around it; a candidate is taken only where the occurrence lies
// wholly inside [from, end).
const char* Change::find_exact(const char* from, const char* end) const {
    if (static_cast<size_t>(end - from) < find_len_) return nullptr;
    const char* p = from + exact_at_;
    const char* last = end - (find_len_ - exact_at_);  // last candidate
    const unsigned char c = find_[exact_at_];
    while (p <= last) {
        const char* q = static_cast<const char*>(std::memchr(p, c, last - p + 1));
        if (!q) return nullptr;
        const char* start = q - exact_at_;
        if (std::memcmp(start, find_, find_len_) == 0) return start;
        p = q + 1;
    }
    return nullptr;
}

const char* Change::find_folded(const char* from, const char* end) const {
    if (static_cast<size_t>(end - from) < find_len_) return nullptr;
    const char* p = from + folded_at_;
    const char* last = end - (find_len_ - folded_at_);
    const unsigned char c = upper_[folded_at_];
    const bool letter = is_letter(c);
    while (p <= last) {
        size_t n = last - p + 1;
        const char* q = letter ? scan_letter(p, n, c | 0x20)
                               : static_cast<const char*>(std::memchr(p, c, n));
        if (!q) return nullptr;
        const char* start = q - folded_at_;
        if (equal_folded(start, upper_, find_len_)) return start;
        p = q + 1;
    }
    return nullptr;
}

char* chgc(const char* text, size_t len, const Change& change, char* out) {
    return replace_all<false>(text, len, change, out);
}

char* chgi(const char* text, size_t len, const Change& change, char* out) {
    return replace_all<true>(text, len, change, out);
}

}  // namespace dalk
