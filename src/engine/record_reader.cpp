#include "engine/record_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace dalk {

namespace {
// The first CR or LF in [p, end), or end: one pass finds a line's end
// whichever way it is written.
char* line_end(char* p, char* end) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    auto ends_in = [&](const char* q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    };
    for (; end - p >= 32; p += 32)
        if (unsigned m = ends_in(p) | ends_in(p + 16) << 16) return p + __builtin_ctz(m);
    if (end - p >= 16) {
        if (unsigned m = ends_in(p)) return p + __builtin_ctz(m);
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n') ++p;
    return p;
}

// Whether [p, stop) holds an LF; end (the buffer's end, at or after stop)
// may be read up to. Mostly asked of the few bytes before an occurrence,
// which one load answers.
bool holds_lf(const char* p, const char* stop, const char* end) {
#if defined(__SSE2__)
    if (stop - p <= 16 && end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned lfs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
        return (lfs & ((1u << (stop - p)) - 1)) != 0;
    }
#endif
    return std::memchr(p, '\n', size_t(stop - p)) != nullptr;
}

// The whole lines at the start of [begin, stop) that are records of their
// own: each ends in an LF, holds no CR but one just before its LF, and has
// at most longest characters before its LF (CRs counted, which can only
// end the lines early). Found 64 bytes at a time, so that a line costs a
// few instructions rather than a search of its own.
struct Lines {
    char* end;    // after the last line taken
    long count;
    bool crs;     // a CR-LF pair stands among them
};

#if defined(__SSE2__)
// The 64 bytes at p: one bit per byte for each LF and each CR; cr is 0
// unless the block holds a CR (most blocks do not, and cost less).
struct Block {
    uint64_t lf, cr;
};
// What a chunk of CHUNK bytes holds: its number of LFs and whether it
// holds a CR, counted in byte lanes, which CHUNK / 16 cannot overflow.
// Whether one of its CRs is not followed by an LF is a second look, taken
// only at a chunk with a CR (most files have none, and pay only the first).
constexpr size_t CHUNK = 1024;
struct Chunk {
    long lfs;
    bool crs;
};

struct Sse2Blocks {
    static Chunk chunk(const char* p) {
        const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
        __m128i lfs = zero, crs = zero;
        for (size_t i = 0; i < CHUNK; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            lfs = _mm_sub_epi8(lfs, _mm_cmpeq_epi8(v, lf));
            crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, cr));
        }
        const __m128i sums = _mm_sad_epu8(lfs, zero);
        return {long(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums))),
                _mm_movemask_epi8(crs) != 0};
    }
    // Whether a CR of the chunk at p is not followed by an LF (the byte
    // after the chunk is looked at too).
    static bool lone_cr(const char* p) {
        const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        __m128i lone = _mm_setzero_si128();
        for (size_t i = 0; i < CHUNK; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
            lone = _mm_or_si128(lone, _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr)));
        }
        return _mm_movemask_epi8(lone) != 0;
    }
    static Block at(const char* p) {
        const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        __m128i q[4];
        for (int i = 0; i < 4; ++i) q[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        auto bits = [](__m128i v) { return uint64_t(unsigned(_mm_movemask_epi8(v))); };
        Block b{0, 0};
        for (int i = 0; i < 4; ++i) b.lf |= bits(_mm_cmpeq_epi8(q[i], lf)) << (16 * i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(q[0], cr), _mm_cmpeq_epi8(q[1], cr)),
                                         _mm_or_si128(_mm_cmpeq_epi8(q[2], cr), _mm_cmpeq_epi8(q[3], cr)));
        if (_mm_movemask_epi8(any))
            for (int i = 0; i < 4; ++i) b.cr |= bits(_mm_cmpeq_epi8(q[i], cr)) << (16 * i);
        return b;
    }
};
#if defined(__x86_64__) || defined(__i386__)
// The same in two 32-byte halves, half the instructions, where the
// processor has them.
struct Avx2Blocks {
    [[gnu::target("avx2")]] static Chunk chunk(const char* p) {
        const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r'), zero = _mm256_setzero_si256();
        __m256i lfs = zero, crs = zero;
        for (size_t i = 0; i < CHUNK; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            lfs = _mm256_sub_epi8(lfs, _mm256_cmpeq_epi8(v, lf));
            crs = _mm256_or_si256(crs, _mm256_cmpeq_epi8(v, cr));
        }
        const __m256i sums = _mm256_sad_epu8(lfs, zero);
        const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return {long(_mm_cvtsi128_si64(half) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half))),
                !_mm256_testz_si256(crs, crs)};
    }
    [[gnu::target("avx2")]] static bool lone_cr(const char* p) {
        const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
        __m256i lone = _mm256_setzero_si256();
        for (size_t i = 0; i < CHUNK; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
            lone = _mm256_or_si256(lone, _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(v, cr)));
        }
        return !_mm256_testz_si256(lone, lone);
    }
    [[gnu::target("avx2")]] static Block at(const char* p) {
        const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        Block b{uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, lf)))) |
                    uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, lf)))) << 32,
                0};
        const __m256i cr_lo = _mm256_cmpeq_epi8(lo, cr), cr_hi = _mm256_cmpeq_epi8(hi, cr);
        const __m256i any = _mm256_or_si256(cr_lo, cr_hi);
        if (!_mm256_testz_si256(any, any))
            b.cr = uint64_t(unsigned(_mm256_movemask_epi8(cr_lo))) | uint64_t(unsigned(_mm256_movemask_epi8(cr_hi))) << 32;
        return b;
    }
};
#define DALK_AVX2_LINES 1
#endif
#else
struct Sse2Blocks {};
#endif

template <class Blocks>
Lines lines_in(char* begin, char* stop, size_t longest) {
    Lines r{begin, 0, false};
    char* p = begin;
#if defined(__SSE2__)
    // The lines whose LFs are the bits of lf, in the block at p: false when
    // the first of them is too long (the lines end before it).
    auto take = [&](uint64_t lf) {
        if (lf == 0) return size_t(p + 64 - r.end) <= longest;
        if (size_t(p + __builtin_ctzll(lf) - r.end) > longest) return false;
        r.count += __builtin_popcountll(lf);
        r.end = p + 64 - __builtin_clzll(lf);
        return true;
    };
    // Most spans are runs of short lines: a chunk at a time, counted rather
    // than taken line by line. Every line that ends in a chunk is shorter
    // than the chunk and what came before it since the last line's end, so
    // none is too long while that stays within the limit. A chunk with a
    // lone CR, or a line that grows too long, is left to the blocks below.
    for (; stop - p > long(CHUNK) && size_t(p + CHUNK - r.end) <= longest; p += CHUNK) {
        const Chunk c = Blocks::chunk(p);
        if (c.crs && Blocks::lone_cr(p)) break;
        r.crs = r.crs || c.crs;
        if (c.lfs == 0) continue;
        r.count += c.lfs;
        const uint64_t tail = Blocks::at(p + CHUNK - 64).lf;
        r.end = tail ? p + CHUNK - __builtin_clzll(tail)
                     : static_cast<char*>(memrchr(p, '\n', CHUNK - 64)) + 1;
    }
    // A block's lines after its first LF are shorter than the block, so only
    // the first one's length needs a look: with a limit of that much or
    // more (a record's 7998 characters before its LF always are).
    for (; longest >= 63 && stop - p > 64; p += 64) {  // the byte after the block is looked at too
        const Block b = Blocks::at(p);
        if (b.cr) {
            r.crs = true;
            const uint64_t lone = b.cr & ~(b.lf >> 1 | uint64_t(p[64] == '\n') << 63);
            if (lone) {
                take(b.lf & ((lone & -lone) - 1));  // the lines before the first lone CR
                return r;
            }
        }
        if (!take(b.lf)) return r;
    }
    // The last bytes, as the block that ends at stop, its bytes before p
    // taken already; the byte after it is not looked at, so a CR at its
    // very end counts as lone.
    if (longest >= 63 && p < stop && stop - begin >= 64) {
        const uint64_t fresh = ~uint64_t(0) << (p - (stop - 64));
        p = stop - 64;
        Block b = Blocks::at(p);
        b.lf &= fresh;
        b.cr &= fresh;
        if (const uint64_t lone = b.cr & ~(b.lf >> 1)) {
            r.crs = true;
            take(b.lf & ((lone & -lone) - 1));
        } else {
            r.crs = r.crs || b.cr;
            take(b.lf);
        }
        return r;
    }
#endif
    for (; p < stop; ++p) {
        if (*p == '\r') {
            if (p + 1 == stop || p[1] != '\n') return r;
            r.crs = true;
        } else if (*p == '\n') {
            if (size_t(p - r.end) > longest) return r;
            ++r.count;
            r.end = p + 1;
        }
    }
    return r;
}

// Built for what the processor has, each with the block reader inlined.
[[gnu::flatten]] Lines lines_plain(char* begin, char* stop, size_t longest) {
    return lines_in<Sse2Blocks>(begin, stop, longest);
}
#if defined(DALK_AVX2_LINES)
[[gnu::target("popcnt"), gnu::flatten]] Lines lines_popcnt(char* begin, char* stop, size_t longest) {
    return lines_in<Sse2Blocks>(begin, stop, longest);
}
[[gnu::target("avx2,popcnt"), gnu::flatten]] Lines lines_avx2(char* begin, char* stop, size_t longest) {
    return lines_in<Avx2Blocks>(begin, stop, longest);
}
#endif

Lines whole_lines(char* begin, char* stop, size_t longest) {
    using Finder = Lines (*)(char*, char*, size_t);
    static const Finder finder = [] {
#if defined(DALK_AVX2_LINES)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return Finder(lines_avx2);
        if (__builtin_cpu_supports("popcnt")) return Finder(lines_popcnt);
#endif
        return Finder(lines_plain);
    }();
    return finder(begin, stop, longest);
}
// Drops every CR of [begin, end) in place; the new end. A line at a time
// rather than a byte at a time: in a file of CR-LF lines each line has one.
char* without_crs(char* begin, char* end) {
    char* cr = static_cast<char*>(std::memchr(begin, '\r', size_t(end - begin)));
    if (!cr) return end;
    char* to = cr;
    for (char* from = cr + 1; from < end;) {
        char* next = static_cast<char*>(std::memchr(from, '\r', size_t(end - from)));
        if (!next) next = end;
        std::memmove(to, from, size_t(next - from));
        to += next - from;
        from = next + 1;
    }
    return to;
}
}  // namespace

void RecordReader::search_ahead(const Change& change, bool folded) {
    change_ = change.holds_line_end() ? nullptr : &change;
    folded_ = folded;
    hit_ = nul_ = Ahead{};
}

void RecordReader::search(const dos::Buffered& b) {
    hit_.take(b, folded_ ? change_->find_folded(b.begin, b.end) : change_->find_exact(b.begin, b.end));
}

// A record read by the stream into buf: a CR-LF pair that ends it (which
// only a binary stream leaves) is given as an LF. So is one that the limit
// cut after its CR: the pair counts as the one character it is given as,
// as in a record given in place, wherever the buffer's end falls.
int RecordReader::read_into_buf() {
    int n = dos::fgets_len(buf_, limit_, in_);
    if (n >= 2 && buf_[n - 2] == '\r' && buf_[n - 1] == '\n') {
        buf_[n - 2] = '\n';
        buf_[n - 1] = '\0';
        ended_crlf_ = true;
        --n;
    } else if (n > 0 && n == limit_ - 1 && buf_[n - 1] == '\r') {
        const dos::Buffered& b = peek();
        if (b.begin != b.end && *b.begin == '\n') {
            skip(1);
            buf_[n - 1] = '\n';
            ended_crlf_ = true;
        }
    }
    return n;
}

long RecordReader::take_span(bool for_copy, const char** text, size_t* bytes) {
    if (!change_ || limit_ <= 1) return 0;
    const dos::Buffered& b = peek();
    if (b.begin == b.end) return 0;
    search_ahead_of(b);
    // A line that ends before the first possible occurrence cannot hold it.
    char* const stop = b.begin + (hit_.at - b.at);
    // Where every line holds one, the next line ends after it: no span.
    if (!holds_lf(b.begin, stop, b.end)) return 0;
    // A lone CR, which the text mode drops, may join an occurrence that the
    // file's bytes do not show: a line with one is for next(). So is a line
    // longer than a record (limit - 2 characters before its LF).
    const Lines lines = whole_lines(b.begin, stop, size_t(limit_ - 2));
    const size_t taken = size_t(lines.end - b.begin);
    *text = b.begin;
    *bytes = taken;
    if (for_copy && lines.crs && !keep_crs_) *bytes = size_t(without_crs(b.begin, lines.end) - b.begin);
    skip(taken);
    return lines.count;
}

// Inlined: it stands in the path of every record.
[[gnu::always_inline]] inline char* RecordReader::line_in_place(const dos::Buffered& b, size_t* n) const {
    const size_t room = size_t(limit_ - 1);
    // A CR-LF line of room characters stands in room + 1 bytes.
    char* const stop = b.begin + std::min(size_t(b.end - b.begin), room + 1);
    char* e = line_end(b.begin, stop);
    const bool lf = e < stop && *e == '\n' && size_t(e - b.begin) < room;
    if (!lf && !(e + 1 < stop && *e == '\r' && e[1] == '\n')) return nullptr;
    *n = size_t(e - b.begin) + 1;
    return e;
}

long RecordReader::take_holding() {
    if (!change_ || limit_ <= 1) return 0;
    long taken = 0;
    for (;;) {
        const dos::Buffered& b = peek();
        size_t n;
        char* e = b.begin == b.end ? nullptr : line_in_place(b, &n);
        if (!e || !holds_at(b, n) || !nul_free_at(b, n)) return taken;
        skip(size_t(e - b.begin) + (*e == '\r' ? 2 : 1));
        ++taken;
    }
}

int RecordReader::next(const char** text) {
    *text = buf_;
    may_hold_ = true;
    holds_ = nul_free_ = false;
    ended_crlf_ = false;
    const dos::Buffered& b = peek();
    start_ = b.at;
    if (b.begin == b.end || limit_ <= 1) return read_into_buf();
    size_t n;
    char* e = line_in_place(b, &n);
    if (!e) return read_into_buf();
    if (*e == '\r') {
        *e++ = '\n';  // the record's LF stands where its CR stood
        ended_crlf_ = true;
    }
    if (change_) {
        may_hold_ = holds_ = holds_at(b, n);
        // Its text is what comes before a NUL: looked for once per buffer.
        if (holds_) nul_free_ = nul_free_at(b, n);
    }
    *text = b.begin;
    skip(size_t(e - b.begin) + 1);
    return int(n);
}

}  // namespace dalk
