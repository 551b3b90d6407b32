#include "engine/replace.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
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
char* replace_all(const char* text, size_t len, const Change& change, char* out, const char* first) {
    const char* end = text + len;
    auto find = [&](const char* from) {
        return Folded ? change.find_folded(from, end) : change.find_exact(from, end);
    };
    const char* hit = first ? first : find(text);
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

namespace {
// What a scan needs of a Change: the string (upper case for the folded
// scan) and its pair.
struct Needle {
    const char* text;
    const char* upper;
    size_t len;
    const Change::Pair& pair;
};

#if defined(__SSE2__)
// The start positions from q whose pair fits, WIDTH at a time (one bit
// each), and 64 at a time (0 as soon as none of them fits: most blocks).
template <bool Folded>
struct Sse2Lanes {
    static constexpr size_t WIDTH = 16;
    size_t at0, at1;
    __m128i b0, b1, m0, m1;
    explicit Sse2Lanes(const Change::Pair& p)
        : at0(p.at[0]), at1(p.at[1]),
          b0(_mm_set1_epi8(char(p.byte[0]))), b1(_mm_set1_epi8(char(p.byte[1]))),
          m0(_mm_set1_epi8(char(p.mask[0]))), m1(_mm_set1_epi8(char(p.mask[1]))) {}
    __m128i fit(const char* q) const {
        __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at0));
        __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + at1));
        if (Folded) {  // the exact pair has no mask
            v0 = _mm_or_si128(v0, m0);
            v1 = _mm_or_si128(v1, m1);
        }
        return _mm_and_si128(_mm_cmpeq_epi8(v0, b0), _mm_cmpeq_epi8(v1, b1));
    }
    static uint64_t bits(__m128i v) { return uint64_t(unsigned(_mm_movemask_epi8(v))); }
    uint64_t block(const char* q) const { return bits(fit(q)); }
    uint64_t block64(const char* q) const {
        const __m128i a = fit(q), b = fit(q + 16), c = fit(q + 32), d = fit(q + 48);
        if (!_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) return 0;
        return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
    }
};

#if defined(__x86_64__) || defined(__i386__)
// The same 32 positions at a time, where the processor can.
template <bool Folded>
struct Avx2Lanes {
    static constexpr size_t WIDTH = 32;
    size_t at0, at1;
    __m256i b0, b1, m0, m1;
    [[gnu::target("avx2")]] explicit Avx2Lanes(const Change::Pair& p)
        : at0(p.at[0]), at1(p.at[1]),
          b0(_mm256_set1_epi8(char(p.byte[0]))), b1(_mm256_set1_epi8(char(p.byte[1]))),
          m0(_mm256_set1_epi8(char(p.mask[0]))), m1(_mm256_set1_epi8(char(p.mask[1]))) {}
    [[gnu::target("avx2")]] __m256i fit(const char* q) const {
        __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + at0));
        __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + at1));
        if (Folded) {
            v0 = _mm256_or_si256(v0, m0);
            v1 = _mm256_or_si256(v1, m1);
        }
        return _mm256_and_si256(_mm256_cmpeq_epi8(v0, b0), _mm256_cmpeq_epi8(v1, b1));
    }
    [[gnu::target("avx2")]] static uint64_t bits(__m256i v) { return uint64_t(unsigned(_mm256_movemask_epi8(v))); }
    [[gnu::target("avx2")]] uint64_t block(const char* q) const { return bits(fit(q)); }
    [[gnu::target("avx2")]] uint64_t block64(const char* q) const {
        const __m256i a = fit(q), b = fit(q + 32);
        const __m256i any = _mm256_or_si256(a, b);
        if (_mm256_testz_si256(any, any)) return 0;
        return bits(a) | bits(b) << 32;
    }
};
#define DALK_AVX2_FIND 1
#endif
#else
template <bool Folded>
struct Sse2Lanes {};  // the scan goes position by position
#endif

bool fits(const Needle& n, bool folded, const char* start) {
    return folded ? equal_folded(start, n.upper, n.len) : std::memcmp(start, n.text, n.len) == 0;
}

// Candidates are the start positions whose pair of bytes fits, tested in
// blocks of Lanes::WIDTH (64 positions at a time while no block holds
// one); the last block overlaps the one before, so that no load reaches
// past end. Each candidate is then compared whole, outside the scanning
// loop, which thus keeps its values in registers. A text too short for one
// block is tried position by position.
template <bool Folded, class Lanes>
const char* scan(const Needle& n, const char* from, const char* end) {
    if (static_cast<size_t>(end - from) < n.len) return nullptr;
    const char* const last = end - n.len;  // the last start position
    const char* p = from;
#if defined(__SSE2__)
    constexpr size_t W = Lanes::WIDTH;
    // A block of W start positions from p reads p + at .. p + at + W - 1
    // for both offsets; both lie before end for every p up to final_block.
    if (size_t(last + 1 - from) >= W) {
        const Lanes lanes(n.pair);
        const char* const final_block = last + 1 - W;
        for (;;) {
            uint64_t hits = 0;
            size_t width = W;
            for (; final_block - p > long(64 - W); p += 64)
                if ((hits = lanes.block64(p))) {
                    width = 64;
                    break;
                }
            if (!hits)
                while (p < final_block && !(hits = lanes.block(p))) p += W;
            const bool final = p >= final_block;
            if (final) {
                // Positions before p were refused already.
                size_t refused = static_cast<size_t>(p - final_block);
                p = final_block;
                hits = lanes.block(p) & ~((uint64_t(1) << refused) - 1);
            }
            for (; hits; hits &= hits - 1) {
                const char* start = p + __builtin_ctzll(hits);
                if (fits(n, Folded, start)) return start;
            }
            if (final) return nullptr;
            p += width;
        }
    }
#endif
    for (; p <= last; ++p)
        if (pair_at(n.pair, p) && fits(n, Folded, p)) return p;
    return nullptr;
}

using Scanner = const char* (*)(const Needle&, const char*, const char*);

template <bool Folded>
[[gnu::flatten]] const char* scan_plain(const Needle& n, const char* from, const char* end) {
    return scan<Folded, Sse2Lanes<Folded>>(n, from, end);
}
#if defined(DALK_AVX2_FIND)
// A text shorter than a few blocks of 32 (the rest of a record after an
// occurrence, mostly) is scanned 16 positions at a time, which leaves less
// of it to the position-by-position tail.
template <bool Folded>
[[gnu::target("avx2"), gnu::flatten]] const char* scan_avx2(const Needle& n, const char* from, const char* end) {
    if (end - from < 128) return scan<Folded, Sse2Lanes<Folded>>(n, from, end);
    return scan<Folded, Avx2Lanes<Folded>>(n, from, end);
}
#endif

// Chosen once for what the processor has.
template <bool Folded>
Scanner scanner() {
#if defined(DALK_AVX2_FIND)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return scan_avx2<Folded>;
#endif
    return scan_plain<Folded>;
}
}  // namespace

template <bool Folded>
const char* Change::find(const char* from, const char* end) const {
    static const Scanner chosen = scanner<Folded>();
    return chosen(Needle{find_, upper_, find_len_, Folded ? folded_ : exact_}, from, end);
}

bool Change::holds_line_end() const {
    return std::memchr(find_, '\r', find_len_) || std::memchr(find_, '\n', find_len_);
}

const char* Change::find_exact(const char* from, const char* end) const { return find<false>(from, end); }
const char* Change::find_folded(const char* from, const char* end) const { return find<true>(from, end); }

char* chgc(const char* text, size_t len, const Change& change, char* out, const char* first) {
    return replace_all<false>(text, len, change, out, first);
}

char* chgi(const char* text, size_t len, const Change& change, char* out, const char* first) {
    return replace_all<true>(text, len, change, out, first);
}

}  // namespace dalk
