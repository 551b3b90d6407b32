#include "engine/replace.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ascii/ascii.h"

namespace dalk {

namespace {
using ascii::is_letter;
using ascii::upper;

// How common a byte is in text files: bytes listed earlier are more common;
// bytes not listed count as the rarest.
constexpr const char COMMON_BYTES[] =
    " etaoinsrhldcumfpgwyb,.vk\n0123456789\t-ETAOINSRHLDCUMFPGWYBVK\r()=;:_/\"'xjqz*<>{}[]#&+!?XJQZ";

struct Commonness {
    int rank[256] = {};
    constexpr Commonness() {
        for (int i = 0; COMMON_BYTES[i]; ++i)
            rank[static_cast<unsigned char>(COMMON_BYTES[i])] = static_cast<int>(sizeof COMMON_BYTES) - i;
    }
};
constexpr Commonness COMMON;

int commonness(unsigned char c) { return COMMON.rank[c]; }

// For a letter folded, both of its cases count.
int folded_commonness(unsigned char c) {
    if (!is_letter(c)) return commonness(c);
    int a = commonness(upper(c)), b = commonness(upper(c) + 32);
    return a > b ? a : b;
}

// The two least common bytes (by position), the rarest first; a
// one-character string gives its one byte twice.
template <int (*Rank)(unsigned char)>
Change::Pair rarest_pair(const char* s, size_t n, bool folded) {
    size_t first = 0;
    for (size_t i = 1; i < n; ++i)
        if (Rank(s[i]) < Rank(s[first])) first = i;
    size_t second = first == 0 && n > 1 ? 1 : 0;
    for (size_t i = 0; i < n; ++i)
        if (i != first && Rank(s[i]) < Rank(s[second])) second = i;
    Change::Pair p{};
    const size_t at[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        unsigned char c = static_cast<unsigned char>(s[at[k]]);
        bool fold = folded && is_letter(c);
        p.at[k] = at[k];
        p.mask[k] = fold ? 0x20 : 0;
        p.byte[k] = fold ? (c | 0x20) : c;
    }
    return p;
}

inline bool pair_at(const Change::Pair& p, const char* start) {
    return (static_cast<unsigned char>(start[p.at[0]]) | p.mask[0]) == p.byte[0] &&
           (static_cast<unsigned char>(start[p.at[1]]) | p.mask[1]) == p.byte[1];
}

bool equal_folded(const char* text, const char* upper_find, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (upper(text[i]) != upper_find[i]) return false;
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
    for (size_t i = 0; i <= find_len_; ++i) upper_[i] = upper(find_[i]);
    exact_ = rarest_pair<commonness>(find_, find_len_, false);
    folded_ = rarest_pair<folded_commonness>(find_, find_len_, true);
}

// Candidates are the start positions whose pair of bytes fits, tested 64
// or 16 at a time; the last block overlaps the one before, so that no load
// reaches past end. Each candidate is then compared whole, outside the scanning
// loop, which thus keeps its values in registers.
template <bool Folded>
const char* Change::find(const char* from, const char* end) const {
    if (static_cast<size_t>(end - from) < find_len_) return nullptr;
    const Pair& pair = Folded ? folded_ : exact_;
    const char* const last = end - find_len_;  // the last start position
    auto fits = [&](const char* start) {
        return Folded ? equal_folded(start, upper_, find_len_)
                      : std::memcmp(start, find_, find_len_) == 0;
    };
    const char* p = from;
#if defined(__SSE2__)
    // A block of 16 start positions from p reads p + at .. p + at + 15 for
    // both offsets; both lie before end for every p up to final_block.
    if (last + 1 - from >= 16) {
        const char* const final_block = last + 1 - 16;
        const size_t at0 = pair.at[0], at1 = pair.at[1];
        const __m128i b0 = _mm_set1_epi8(static_cast<char>(pair.byte[0]));
        const __m128i b1 = _mm_set1_epi8(static_cast<char>(pair.byte[1]));
        const __m128i m0 = _mm_set1_epi8(static_cast<char>(pair.mask[0]));
        const __m128i m1 = _mm_set1_epi8(static_cast<char>(pair.mask[1]));
        // 0xFF for each of the 16 start positions from q whose pair fits.
        auto fit = [&](const char* q) {
            __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at0));
            __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at1));
            if (Folded) {  // the exact pair has no mask
                v0 = _mm_or_si128(v0, m0);
                v1 = _mm_or_si128(v1, m1);
            }
            return _mm_and_si128(_mm_cmpeq_epi8(v0, b0), _mm_cmpeq_epi8(v1, b1));
        };
        auto bits = [](__m128i v) { return uint64_t(unsigned(_mm_movemask_epi8(v))); };
        for (;;) {
            // Four blocks at a time while all lie before the final one:
            // most of them hold no candidate.
            uint64_t hits = 0;
            size_t width = 16;
            for (; final_block - p > 48; p += 64) {
                const __m128i a = fit(p), b = fit(p + 16), c = fit(p + 32), d = fit(p + 48);
                if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) {
                    hits = bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
                    width = 64;
                    break;
                }
            }
            if (!hits)
                while (p < final_block && !(hits = bits(fit(p)))) p += 16;
            const bool final = p >= final_block;
            if (final) {
                // Positions before p were refused already.
                size_t refused = static_cast<size_t>(p - final_block);
                p = final_block;
                hits = bits(fit(p)) & ~((uint64_t(1) << refused) - 1);
            }
            for (; hits; hits &= hits - 1) {
                const char* start = p + __builtin_ctzll(hits);
                if (fits(start)) return start;
            }
            if (final) return nullptr;
            p += width;
        }
    }
#endif
    for (; p <= last; ++p)
        if (pair_at(pair, p) && fits(p)) return p;
    return nullptr;
}

bool Change::holds_line_end() const {
    return std::memchr(find_, '\r', find_len_) || std::memchr(find_, '\n', find_len_);
}

const char* Change::find_exact(const char* from, const char* end) const { return find<false>(from, end); }
const char* Change::find_folded(const char* from, const char* end) const { return find<true>(from, end); }

char* chgc(const char* text, size_t len, const Change& change, char* out) {
    return replace_all<false>(text, len, change, out);
}

char* chgi(const char* text, size_t len, const Change& change, char* out) {
    return replace_all<true>(text, len, change, out);
}

}  // namespace dalk
