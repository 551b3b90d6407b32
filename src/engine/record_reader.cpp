#include "engine/record_reader.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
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
}  // namespace

void RecordReader::search_ahead(const Change& change, bool folded) {
    change_ = change.holds_line_end() ? nullptr : &change;
    folded_ = folded;
    hit_at_ = searched_end_ = -1;
}

void RecordReader::search_from(const dos::Buffered& b, char* from) {
    const char* hit = folded_ ? change_->find_folded(from, b.end) : change_->find_exact(from, b.end);
    searched_end_ = b.at + (b.end - b.begin);
    hit_at_ = hit ? b.at + (hit - b.begin) : searched_end_;
}

// A record read by the stream into buf: a CR-LF pair that ends it (which
// only a binary stream leaves) is given as an LF.
int RecordReader::read_into_buf() {
    int n = dos::fgets_len(buf_, limit_, in_);
    if (n >= 2 && buf_[n - 2] == '\r' && buf_[n - 1] == '\n') {
        buf_[n - 2] = '\n';
        ended_crlf_ = true;
        --n;
    }
    return n;
}

long RecordReader::take_span(bool for_copy, const char** text, size_t* bytes) {
    if (!change_ || limit_ <= 1) return 0;
    const dos::Buffered b = dos::fpeek(in_);
    if (b.begin == b.end) return 0;
    const long end_of_buffer = b.at + (b.end - b.begin);
    if (searched_end_ != end_of_buffer || hit_at_ < b.at) search_from(b, b.begin);
    // A line that ends before the first possible occurrence cannot hold it.
    char* const stop = b.begin + (hit_at_ - b.at);
    // The characters before its LF of the longest line that is one record
    // (CRs counted too, which can only end the span early).
    const size_t longest = size_t(limit_ - 2);
    char* line = b.begin;
    long records = 0;
    bool crs = false;
    for (char* p = b.begin;;) {
        char* e = line_end(p, stop);
        if (e == stop) break;
        if (*e == '\r') {
            // A lone CR, which the text mode drops, may join an occurrence
            // that the file's bytes do not show: such a line is for next().
            if (e + 1 == stop || e[1] != '\n') break;
            crs = true;
            p = e + 1;
            continue;
        }
        if (size_t(e - line) > longest) break;
        ++records;
        line = p = e + 1;
    }
    const size_t taken = size_t(line - b.begin);
    *text = b.begin;
    *bytes = taken;
    if (for_copy && crs && !keep_crs_) *bytes = size_t(std::remove(b.begin, line, '\r') - b.begin);
    dos::fskip(in_, taken);
    return records;
}

int RecordReader::next(const char** text) {
    *text = buf_;
    may_hold_ = true;
    ended_crlf_ = false;
    const dos::Buffered b = dos::fpeek(in_);
    if (b.begin == b.end || limit_ <= 1) return read_into_buf();
    const size_t room = size_t(limit_ - 1);
    // A CR-LF line of room characters stands in room + 1 bytes.
    char* const stop = b.begin + std::min(size_t(b.end - b.begin), room + 1);
    char* e = line_end(b.begin, stop);
    size_t n;
    if (e < stop && *e == '\n' && size_t(e - b.begin) < room) {
        n = size_t(e - b.begin) + 1;
    } else if (e + 1 < stop && *e == '\r' && e[1] == '\n') {
        *e = '\n';
        n = size_t(e - b.begin) + 1;
        ++e;  // the record's LF stands where its CR stood
        ended_crlf_ = true;
    } else {
        return read_into_buf();
    }
    if (change_) {
        const long end_of_buffer = b.at + (b.end - b.begin);
        if (searched_end_ != end_of_buffer || hit_at_ < b.at) search_from(b, b.begin);
        // An occurrence holds neither CR nor LF: one in the line starts before its end.
        may_hold_ = hit_at_ < b.at + long(n) - 1;
    }
    *text = b.begin;
    dos::fskip(in_, size_t(e - b.begin) + 1);
    return int(n);
}

}  // namespace dalk
