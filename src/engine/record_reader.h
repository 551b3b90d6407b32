// Reading a file's records from a text stream, with as few copies and
// searches as the text mode allows.
//
// A line that lies whole in the stream's buffer and has no CR but one just
// before its LF is the record itself: it is given where it lies (its CR-LF
// pair made an LF in place). Any other record (one that meets the buffer's
// end or the first Ctrl-Z, holds a stray CR, or is longer than the limit)
// is read by the stream into the caller's buffer.
//
// With a search string that the text mode cannot change (no CR, no LF),
// the search runs ahead over the stream's buffer, once per buffer rather
// than once per record, so that a record given in place is known to hold
// no occurrence without being looked at, and the records between two
// possible occurrences can be taken as one span.
//
// The reader keeps what the stream showed it buffered between records and
// asks the stream again only when it has taken all of it, or when the
// stream has moved without it, which it sees by the stream's count of
// moves (a load and a comparison per record, no call). So a stream may be
// shared: with other readers, with its own reads and with seeks; each
// record is then the one that the stream holds next when it is asked for.
#pragma once

#include <cstring>

#include "dos/dos.h"
#include "engine/replace.h"

namespace dalk {

class RecordReader {
public:
    // Records of at most limit - 1 characters from in (a text stream, or a
    // binary one with keep_crs: a CR-LF pair that ends a record is given as
    // its LF and counts as that one character, and a span gives its bytes
    // with their CRs, for line ends that are kept); one that is not given
    // in place is stored in buf (limit bytes).
    RecordReader(dos::Stream* in, char* buf, int limit, bool keep_crs = false)
        : in_(in), buf_(buf), limit_(limit), keep_crs_(keep_crs) {}

    // Runs the search for change's string ahead (folded: letter case not
    // significant), unless the string holds a CR or an LF.
    void search_ahead(const Change& change, bool folded);

    // The next record: *text points at it (in place, not terminated, valid
    // until the next call or the stream's next read; or at buf,
    // terminated). Its number of characters (a NUL byte counts like any
    // other), 0 when nothing was read (the end, or a read error: see
    // dos::ferror).
    int next(const char** text);

    // Where in the file (its bytes) the record that next gave last began.
    long start() const { return start_; }

    // Whether the record that next gave last may hold an occurrence: false
    // only for one given in place in which the search ahead found none.
    bool may_hold() const { return may_hold_; }
    // Whether it is known to hold one: a record given in place in which the
    // search ahead found one (which holds neither CR nor LF, so that it
    // stands in the record's text as it stands in the file's bytes).
    bool holds() const { return holds_; }
    // Where in that record the first occurrence begins, when holds().
    size_t first_hit() const { return size_t(hit_.at - start_); }
    // Whether that record is known to hold no NUL byte (a record that
    // holds() has been looked at for one; any other is not known to).
    bool nul_free() const { return nul_free_; }

    // Whether the record that next gave last ended in a CR-LF pair, which
    // it gives as an LF. A stream in text mode has dropped every CR before
    // the reader sees them, a binary one keeps them, so only there can a
    // caller write the pair back.
    bool ended_crlf() const { return ended_crlf_; }

    // Takes at once the records that follow in the stream's buffer and that
    // the search ahead knows to hold no occurrence: whole lines, each a
    // record of its own (no longer than the limit), up to the first line
    // that may hold one or that does not end in the buffer. Their number;
    // 0 when the next record is for next() (and without a search ahead).
    // With for_copy, *text and *bytes give the records as the text mode
    // reads them (their CRs dropped in place), one after the other.
    long take_span(bool for_copy, const char** text, size_t* bytes);

    // Takes at once the records that follow in the stream's buffer and that
    // the search ahead knows to hold an occurrence and no NUL (each as next
    // would give it in place, holds() and nul_free()), for a caller that
    // only counts them. Their number; 0 when the next record is for next().
    long take_holding();

private:
    // Where in the file the first of something was found in the buffer from
    // its start b.begin on, or the buffer's end when nowhere: looked for
    // again only when the last look no longer covers the buffer (a refill,
    // what it found passed, or the stream sought back before it).
    struct Ahead {
        long at = -1;
        long from = -1;  // the stretch of the file [from, end) it was looked for in
        long end = -1;
        bool covers(const dos::Buffered& b) const {
            return end == b.at + (b.end - b.begin) && from <= b.at && b.at <= at;
        }
        void take(const dos::Buffered& b, const char* found) {
            from = b.at;
            end = b.at + (b.end - b.begin);
            at = found ? b.at + (found - b.begin) : end;
        }
    };
    // Makes hit_ the first occurrence that lies whole in the buffer.
    void search_ahead_of(const dos::Buffered& b) {
        if (!hit_.covers(b)) search(b);
    }
    void search(const dos::Buffered& b);
    int read_into_buf();
    // The end (its LF, or the CR of its CR-LF pair) of the line at the
    // buffer's start when it is a record to be given in place, else null;
    // *n its number of characters as a record.
    char* line_in_place(const dos::Buffered& b, size_t* n) const;
    // Whether the record of n characters at the buffer's start holds an
    // occurrence, and whether it holds no NUL (asked only when it does).
    bool holds_at(const dos::Buffered& b, size_t n) {
        search_ahead_of(b);
        return hit_.at < b.at + long(n) - 1;  // an occurrence holds no LF: it starts before the line's end
    }
    bool nul_free_at(const dos::Buffered& b, size_t n) {
        if (!nul_.covers(b)) nul_.take(b, static_cast<const char*>(std::memchr(b.begin, '\0', size_t(b.end - b.begin))));
        return nul_.at >= b.at + long(n);
    }
    // What the stream buffers and has not given yet: asked of the stream
    // only when all that it last gave has been taken or when the stream
    // has moved without this reader (it read a record by itself, or
    // another reader or a seek moved it), not for every record.
    const dos::Buffered& peek() {
        if (!view_.current()) view_ = dos::fpeek(in_);
        return view_;
    }
    void skip(size_t n) { dos::fskip(in_, view_, n); }

    dos::Stream* in_;
    char* buf_;
    int limit_;
    const Change* change_ = nullptr;
    bool folded_ = false;
    dos::Buffered view_{};
    Ahead hit_;
    Ahead nul_;  // the first NUL byte
    bool may_hold_ = true;
    bool holds_ = false;
    bool nul_free_ = false;
    long start_ = 0;
    bool ended_crlf_ = false;
    bool keep_crs_;
};

}  // namespace dalk
