#include "engine/record.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dos/read_ahead.h"
#include "engine/escape_poll.h"
#include "engine/failure.h"
#include "engine/kept_yield.h"
#include "engine/linked_files.h"
#include "engine/path_join.h"
#include "engine/record_reader.h"
#include "engine/run_records.h"
#include "kit/text_ops.h"
#include "shared/run_state.h"

namespace dalk {

char SVE[RECORD_SIZE];
char BFR[REPLACED_ROOM];
dos::FileStamp READ_STAMP;

namespace {
// How the reading of a stream's records ended: at its end, at a first
// record that failed the binary test, at a read error, or stopped (ESC,
// or a thread that reads ahead giving the stream up).
enum class Read { END, BINARY, FAILED, STOPPED };

// One file's records as record processing takes them: the run's settings,
// the reader over the file (or a part of it) and its stream, the consumer
// of what the file yields, and what the file has yielded so far (records
// searched and changed, whether its new content is being written). The
// first record is tested in the reader's buffer and a changed record built
// in replaced (REPLACED_ROOM bytes).
struct FileRecords {
    const RunSettings& run;
    RecordReader& reader;
    dos::Stream* in;
    long begins;  // where the stream's bytes begin in the file (a part's first line)
    char* record_buf;
    char* replaced;
    FileConsumer& out;
    bool writes;  // the run writes new contents
    // A thread that reads ahead leaves a whole file with a change to the
    // walk, which has the file open for its original and its rewrite.
    bool leaves_changes = false;
    bool left = false;
    int64_t searched = 0;
    int64_t changed = 0;
    bool writing = false;  // the new content, from the first changed record on
    // A read of the file's bytes for the new content failed: the walk fails
    // the file; a thread that reads ahead leaves it to the walk.
    bool read_failed = false;
    // What the text rules dropped in a file read whole in parts, as those
    // that read them tell it (dos::ftext_dropped); -1 while it is told by
    // the stream.
    int parts_dropped = -1;

    // The last piece of a record, which holds its LF if it has one: with
    // crlf (line ends kept, and the record was read with a CR-LF pair) the
    // LF is written as the pair again.
    void write_record_end(const char* text, size_t n, bool crlf, bool line = true) {
        if (crlf && n && text[n - 1] == '\n') {
            out.new_content(text, n - 1, line);
            out.new_content("\r\n", 2, false);
        } else {
            out.new_content(text, n, line);
        }
    }

    // A record with an occurrence, its text as read and (but in Search) as
    // changed.
    void note_changed(const char* as_read, size_t read_len, const char* as_changed = nullptr,
                      size_t changed_len = 0, bool changed_is_line = true) {
        ++changed;
        out.record_changed(as_read, read_len, as_changed, changed_len, changed_is_line);
    }

    void write_as_read(long from, long upto);
    void start_new_content(long from, long upto);
    void search_record(const char* record, size_t n);
    void process_record(const char* record, size_t n);
    bool take_span();
    bool take_holding();
    template <class Stop>
    Read read_records(bool binary_test, Stop stop);
    void take_kept(std::span<const char> kept, long begin = 0, long end = 0);
    PassedOver would_be_cut();
    std::optional<FileEnd> take_parts();
};

// The record in buf (a record buffer), zero-terminated, as the binary
// test takes it; a record read in place is copied there.
const char* record_in(char* buf, const char* record, size_t n) {
    if (record != buf) {
        std::memcpy(buf, record, n);
        buf[n] = '\0';
    }
    return buf;
}

// A NUL ends a record's text for the search and the audit trail, the bytes
// after it are still written: the length of the text. Asked only of a
// record with an occurrence.
size_t text_length(const RecordReader& reader, const char* record, size_t n) {
    if (reader.nul_free()) return n;
    const char* nul = static_cast<const char*>(std::memchr(record, '\0', n));
    return nul ? static_cast<size_t>(nul - record) : n;
}

// The file's bytes from from up to upto, written to the new content as
// they were read: in text mode every CR dropped (no Ctrl-Z stands before
// a record that was read); with line ends kept, as they are. A read that
// fails (the file cut short meanwhile) sets read_failed.
void FileRecords::write_as_read(long from, long upto) {
    thread_local char bytes[1 << 16];
    for (long at = from; at < upto;) {
        long n = dos::fpread(in, bytes, std::min(sizeof bytes, size_t(upto - at)), at);
        if (n <= 0) {
            read_failed = true;
            return;
        }
        at += n;
        out.new_content(bytes, run.keep_ends ? size_t(n) : size_t(std::remove(bytes, bytes + n, '\r') - bytes),
                        false);
    }
}

// In a run that writes new contents the new content begins at a file's
// first changed record, so that a file without one costs no work file. It
// first receives the records before that one: the bytes of the stream
// from from (its start) up to where that record began.
void FileRecords::start_new_content(long from, long upto) {
    out.new_content_begun(in);
    writing = true;
    write_as_read(from, upto);
}

// Search shows nothing of a changed record (its audit trail takes the
// record as read, where it lies), so whether the record's text holds the
// string is all it needs to know: nothing is replaced or copied. The
// length of the record's text when it holds the string, else 0.
size_t held_text_length(const RunSettings& run, const RecordReader& reader, const char* record, size_t n) {
    const Change& change = run.change;
    const bool folded = !run.exact;
    auto find = [&](const char* from, const char* end) {
        return folded ? change.find_folded(from, end) : change.find_exact(from, end);
    };
    if (!reader.holds() && !find(record, record + n)) return 0;
    size_t text_len = text_length(reader, record, n);
    if (text_len < n && !find(record, record + text_len)) return 0;
    return text_len;
}

void FileRecords::search_record(const char* record, size_t n) {
    if (const size_t text_len = held_text_length(run, reader, record, n)) note_changed(record, text_len);
}

// One record of n characters (in SVE, or in place in the stream's buffer):
// replaced, told as changed and, while the new content is written, written.
void FileRecords::process_record(const char* record, size_t n) {
    const Change& change = run.change;
    const bool crlf = run.keep_ends && reader.ended_crlf();
    // Most records hold no occurrence, and the search run ahead knows it.
    if (!reader.may_hold()) {
        if (writing) write_record_end(record, n, crlf);
        return;
    }
    if (run.action == SR_SEARCH) {
        search_record(record, n);
        return;
    }
    auto replace = run.exact ? chgc : chgi;
    size_t text_len = n;
    char* end = replace(record, n, change, replaced, reader.holds() ? record + reader.first_hit() : nullptr);
    if (end) {
        text_len = text_length(reader, record, n);
        if (text_len < n) end = replace(record, text_len, change, replaced, nullptr);
    }
    if (end && leaves_changes) {
        left = true;
        return;
    }
    if (end && !writing && writes) start_new_content(begins, reader.start());
    if (end) note_changed(record, text_len, replaced, size_t(end - replaced), run.changed_is_line);
    if (!writing) return;  // no new content is written, or no change in the file yet
    if (!end) {
        write_record_end(record, n, crlf);
        return;
    }
    if (text_len == n) {
        write_record_end(replaced, end - replaced, crlf, run.changed_is_line);
        return;
    }
    out.new_content(replaced, end - replaced, run.changed_is_line);
    write_record_end(record + text_len, n - text_len, crlf);
}

// The records up to the next one that may hold an occurrence, taken at
// once: told once, and written when the new content is. False when there
// are none.
bool FileRecords::take_span() {
    const char* text;
    size_t bytes;
    long records = reader.take_span(writing, &text, &bytes);
    if (records == 0) return false;
    searched += records;
    out.records_searched(records);
    if (writing) out.new_content(text, bytes, false);
    return true;
}

// Whether the run is a Search that writes no detail lines: it only counts
// the records that hold the string.
bool counts_only(const RunSettings& run) { return run.action == SR_SEARCH && !run.detail_lines; }

// In such a run, once the file has a changed record (its name in the audit
// trail, the run's files changed counted), the records that the search
// ahead knows to hold the string are taken at once, told once. False when
// there are none.
bool FileRecords::take_holding() {
    if (changed == 0) return false;
    long records = reader.take_holding();
    if (records == 0) return false;
    searched += records;
    changed += records;
    out.records_searched(records);
    out.records_changed(records);
    return true;
}

// The position of the first byte of a record buffer below BYTES_READ that
// ends the binary test (LF, NUL, or 01 to 08), BYTES_READ when there is
// none; 16 bytes looked at a time, all of them within the buffer.
int first_telling_byte(const char* SVE) {
    static_assert(BYTES_READ % 16 == 0 && BYTES_READ <= RECORD_SIZE);
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), eight = _mm_set1_epi8(0x08);
    for (int i = 0; i < BYTES_READ; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(SVE + i));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, eight), v);  // 00 to 08
        const unsigned found = unsigned(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, lf))));
        if (found) return i + __builtin_ctz(found);
    }
#else
    for (int i = 0; i < BYTES_READ; ++i) {
        const unsigned char c = static_cast<unsigned char>(SVE[i]);
        if (c == '\n' || c <= 0x08) return i;
    }
#endif
    return BYTES_READ;
}

// Whether the first record, zero-terminated in a record buffer, passes the
// binary test: a byte 0x01 to 0x08 before its LF or NUL refuses the file.
bool passes_binary_test(const char* record) {
    const int i = first_telling_byte(record);
    return i == BYTES_READ || record[i] == '\n' || record[i] == '\0';
}
}  // namespace

RunSettings RunSettings::from_form() {
    return RunSettings{Change(S_FROM, S_TO), std::strchr(S_TO, '\n') == nullptr, CSE[0] == 'Y', SR, KEEP_ENDS == 1,
                       SKIP_BINARY != 0, LOG_OPEN == 1 && SUMMARY == SUMMARY_DETAIL};
}

namespace {
// The records of the stream from where it stands to its end, or until
// stop() (asked before each record or span): binary_test when the stream
// begins the file, whose first record takes the test.
template <class Stop>
Read FileRecords::read_records(bool binary_test, Stop stop) {
    const bool counting_only = counts_only(run);
    for (;;) {
        if (stop()) return Read::STOPPED;
        // After the first record and its binary test, most records come in
        // spans without an occurrence, each counted and polled for once.
        if (searched > 0 && (take_span() || (counting_only && take_holding()))) continue;
        const char* record;
        const int n = reader.next(&record);
        if (n == 0) return dos::ferror(in) ? Read::FAILED : Read::END;
        ++searched;
        out.records_searched(1);
        if (searched == 1 && binary_test) {
            record = record_in(record_buf, record, static_cast<size_t>(n));
            if (!passes_binary_test(record_buf)) return Read::BINARY;
        }
        process_record(record, static_cast<size_t>(n));
        if (read_failed) return Read::FAILED;
    }
}

// What a thread that read ahead kept of the file, or of its part whose
// lines lie from begin to end, told as reading it here would have told
// it. A part read while the new content is being written, in which
// nothing changed, has kept none of it: its bytes are written from the
// file. The new content that a part begins is preceded by the file's
// bytes before the part.
void FileRecords::take_kept(std::span<const char> kept, long begin, long end) {
    const bool was_writing = writing;
    bool begun = false;
    KeptYieldReader calls(kept);
    for (KeptCall call; calls.next(&call);) {
        switch (call.kind) {
        case KeptCall::SEARCHED:
            searched += call.n;
            out.records_searched(call.n);
            break;
        case KeptCall::CHANGED:
            changed += call.n;
            out.records_changed(call.n);
            break;
        case KeptCall::RECORD_CHANGED:
            note_changed(call.text, call.len, call.changed, call.changed_len, call.line);
            break;
        case KeptCall::CONTENT_BEGUN:
            begun = true;
            if (writes && !writing) start_new_content(0, begin);
            if (read_failed) fail_on("Unable to read:", PATH_FILE);
            break;
        case KeptCall::CONTENT:
            if (writes) out.new_content_written(call.text, call.len);
            break;
        case KeptCall::TEXT_DROPPED:
            if (parts_dropped != dos::TEXT_LONE_CR) parts_dropped = int(call.n);
            break;
        }
    }
    if (was_writing && !begun) write_as_read(begin, end);
    if (read_failed) fail_on("Unable to read:", PATH_FILE);
}

// The parts of a large file, told one after another as they are ready;
// the file's end, or none when the rest is to be read here (IN then stands
// where the parts told end).
std::optional<FileEnd> FileRecords::take_parts() {
    for (;;) {
        if (escape_pressed()) {
            dos::fparts_end();
            return FileEnd::STOP;
        }
        dos::PartRead part;
        const int got = dos::fparts_next(in, &part);
        if (got == 0) continue;
        if (got == -2) fail_on("Unable to read:", PATH_FILE);
        if (got < 0) {
            // The stream tells from now on: the parts taken marked it
            // with a lone CR they held.
            parts_dropped = -1;
            return std::nullopt;
        }
        if (parts_dropped < 0) parts_dropped = 0;
        take_kept(part.kept, part.begin, part.end);
        if (part.last) return FileEnd::DONE;
    }
}

// Whether the file just read (IN, still open), which has a changed record,
// would lose bytes if rewritten by the text rules: a CR that no LF follows,
// or bytes other than Ctrl-Z after its first Ctrl-Z. Asked in Replace, and
// in Simulate, which foretells it; read as bytes (line ends kept), a file
// is rewritten whole and never cut.
PassedOver FileRecords::would_be_cut() {
    if (run.action == SR_SEARCH || run.keep_ends || changed == 0) return PassedOver::NONE;
    const int dropped = parts_dropped >= 0 ? parts_dropped : dos::ftext_dropped(in);
    if (dropped < 0) fail_on("Unable to read:", PATH_FILE);
    return dropped == dos::TEXT_LONE_CR      ? PassedOver::LONE_CR
           : dropped == dos::TEXT_AFTER_CTRL_Z ? PassedOver::AFTER_CTRL_Z
                                               : PassedOver::NONE;
}
}  // namespace

long prepare_file(dos::Stream* in, const RunSettings& run, std::vector<char>& kept, bool at_start, bool part) {
    // Each thread's own buffers, taken once.
    thread_local const std::unique_ptr<char[]> record_buf = std::make_unique_for_overwrite<char[]>(RECORD_SIZE);
    thread_local std::unique_ptr<char[]> replaced;
    if (run.action != SR_SEARCH && !replaced) replaced = std::make_unique_for_overwrite<char[]>(REPLACED_ROOM);
    RecordReader reader(in, record_buf.get(), BYTES_READ, run.keep_ends);
    reader.search_ahead(run.change, !run.exact);
    kept.clear();
    KeptYieldWriter writer(kept, run.detail_lines, !run.keep_ends);
    FileRecords file{run, reader, in, dos::ftell(in), record_buf.get(), replaced.get(), writer,
                     run.action != SR_SEARCH};
    file.leaves_changes = run.action != SR_SEARCH && !part;
    switch (file.read_records(at_start, [&] { return file.left || writer.size() > MOST_KEPT; })) {
    case Read::BINARY:
        return dos::FIRST_RECORD_BINARY;
    case Read::FAILED:
    case Read::STOPPED:
        return -1;
    case Read::END:
        break;
    }
    // What the text rules dropped, for a rewrite of the file whose parts
    // these are, changed in this part or not.
    if (part && run.action != SR_SEARCH && !run.keep_ends) {
        const int dropped = dos::ftext_dropped(in);
        if (dropped < 0) return -1;
        if (dropped) writer.text_dropped(dropped);
    }
    writer.finish();
    return writer.size() > MOST_KEPT ? -1 : file.searched;
}

FileEnd handle_file(dos::ffblk& entry, const RunSettings& run, FileConsumer& out) {
    // With line ends kept the file is read as bytes: CR and Ctrl-Z are
    // ordinary characters of its records. A file that may be rewritten is
    // opened only while its DOS name still stands for it; one that is only
    // read is the file found, under the name it was found by. It is opened
    // before anything is shown of it: the walk leaves a file's status to its
    // opening, which tells its number of names, and a further name of a
    // file already changed is passed over unseen.
    IN = dos::fopen_found(&entry, run.keep_ends ? "rb" : "r", run.action == SR_REPLACE);
    if (passed_over_as_linked(entry)) {
        note_other_name();
        close_stream(IN);
        return FileEnd::PASSED_OVER;
    }
    char* name = entry.ff_name;
    kit::STRSETSZ(name, 12);
    join_path(PATH_FILE, sizeof PATH_FILE, PATH_FILE, name);
    out.file_begun(entry);
    if (!IN) fail_on("Unable to open:", PATH_FILE);
    READ_STAMP = dos::fstamp(IN);
    // Most lines hold no occurrence: the reader finds the few that may once
    // per buffer, and the others are never searched.
    RecordReader reader(IN, SVE, BYTES_READ, run.keep_ends);
    reader.search_ahead(run.change, !run.exact);
    FileRecords file{run, reader, IN, 0, SVE, BFR, out, writes_new_content()};
    // Read ahead and prepared: its records are told as they were found,
    // and nothing of it is read here.
    if (const long records = dos::frecords(IN); records >= 0 || records == dos::FIRST_RECORD_BINARY) {
        if (escape_pressed()) return out.file_ended(FileEnd::STOP, PassedOver::NONE, IN);
        if (records == dos::FIRST_RECORD_BINARY) {
            out.records_searched(1);
            return out.file_ended(FileEnd::PASSED_OVER, PassedOver::BINARY, IN);
        }
        file.take_kept(dos::fkept(IN));
        return out.file_ended(FileEnd::DONE, PassedOver::NONE, IN);
    }
    // A large file is read in parts on every thread there is, when threads
    // read ahead; from a part that must be read here on, it is read here.
    std::optional<FileEnd> parts_end;
    if (dos::fparts_begin(IN)) parts_end = file.take_parts();
    if (parts_end == FileEnd::STOP) return out.file_ended(FileEnd::STOP, PassedOver::NONE, IN);
    if (!parts_end) {
        switch (file.read_records(true, escape_pressed)) {
        case Read::STOPPED:
            return out.file_ended(FileEnd::STOP, PassedOver::NONE, IN);
        case Read::BINARY:
            return out.file_ended(FileEnd::PASSED_OVER, PassedOver::BINARY, IN);
        case Read::FAILED:
            // A read error is not the end of the file: nothing is copied back.
            fail_on("Unable to read:", PATH_FILE);
        case Read::END:
            break;
        }
    }
    const PassedOver cut = file.would_be_cut();
    return out.file_ended(cut == PassedOver::NONE ? FileEnd::DONE : FileEnd::PASSED_OVER, cut, IN);
}

}  // namespace dalk
