#include "engine/record.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dos/read_ahead.h"
#include "engine/escape_poll.h"
#include "engine/failure.h"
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
// One file's records as record processing takes them: the run's settings,
// the reader over the file, the consumer of what the file yields, and what
// the file has yielded so far (records searched and changed, whether its
// new content is being written).
struct FileRecords {
    const RunSettings& run;
    RecordReader& reader;
    FileConsumer& out;
    int64_t searched = 0;
    int64_t changed = 0;
    bool writing = false;  // the new content, from the first changed record on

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

    void start_new_content(long upto);
    void search_record(const char* record, size_t n);
    void process_record(const char* record, size_t n);
    bool take_span();
    bool take_holding();
    PassedOver would_be_cut();
    std::optional<FileEnd> take_parts();
};

// The record in SVE, zero-terminated, as the binary test takes it; a
// record read in place is copied there.
const char* record_in_sve(const char* record, size_t n) {
    if (record != SVE) {
        std::memcpy(SVE, record, n);
        SVE[n] = '\0';
    }
    return SVE;
}

// A NUL ends a record's text for the search and the audit trail, the bytes
// after it are still written: the length of the text. Asked only of a
// record with an occurrence.
size_t text_length(const RecordReader& reader, const char* record, size_t n) {
    if (reader.nul_free()) return n;
    const char* nul = static_cast<const char*>(std::memchr(record, '\0', n));
    return nul ? static_cast<size_t>(nul - record) : n;
}

// In a run that writes new contents the new content begins at a file's
// first changed record, so that a file without one costs no work file. It
// first receives the records before that one: the file's bytes up to where
// that record began, as they were read (in text mode every CR dropped; no
// Ctrl-Z stands before a record that was read; with line ends kept, as
// they are).
void FileRecords::start_new_content(long upto) {
    out.new_content_begun(IN);
    writing = true;
    static char bytes[1 << 16];
    for (long at = 0; at < upto;) {
        long n = dos::fpread(IN, bytes, std::min(sizeof bytes, size_t(upto - at)), at);
        if (n <= 0) fail_on("Unable to read:", PATH_FILE);
        at += n;
        out.new_content(bytes, run.keep_ends ? size_t(n) : size_t(std::remove(bytes, bytes + n, '\r') - bytes),
                        false);
    }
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
    char* end = replace(record, n, change, BFR, reader.holds() ? record + reader.first_hit() : nullptr);
    if (end) {
        text_len = text_length(reader, record, n);
        if (text_len < n) end = replace(record, text_len, change, BFR, nullptr);
    }
    if (end && !writing && writes_new_content()) start_new_content(reader.start());
    if (end) note_changed(record, text_len, BFR, size_t(end - BFR), run.changed_is_line);
    if (!writing) return;  // no new content is written, or no change in the file yet
    if (!end) {
        write_record_end(record, n, crlf);
        return;
    }
    if (text_len == n) {
        write_record_end(BFR, end - BFR, crlf, run.changed_is_line);
        return;
    }
    out.new_content(BFR, end - BFR, run.changed_is_line);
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

// Whether the file just read (IN, still open), which has a changed record,
// would lose bytes if rewritten by the text rules: a CR that no LF follows,
// or bytes other than Ctrl-Z after its first Ctrl-Z. Asked in Replace, and
// in Simulate, which foretells it; read as bytes (line ends kept), a file
// is rewritten whole and never cut.
PassedOver FileRecords::would_be_cut() {
    if (run.action == SR_SEARCH || run.keep_ends || changed == 0) return PassedOver::NONE;
    const int dropped = dos::ftext_dropped(IN);
    if (dropped < 0) fail_on("Unable to read:", PATH_FILE);
    return dropped == dos::TEXT_LONE_CR      ? PassedOver::LONE_CR
           : dropped == dos::TEXT_AFTER_CTRL_Z ? PassedOver::AFTER_CTRL_Z
                                               : PassedOver::NONE;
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
// What a Search keeps of a file prepared ahead, for each record (or run of
// records, each in place after the first) that holds the string: where it
// stands in the file, how many there are, and with detail lines the text
// of a single one, its bytes right after.
struct HeldRecords {
    uint32_t first;  // the record's number in the file, from 1
    uint32_t count;
    uint32_t text_len;
};

void keep_held(std::vector<char>& kept, long first, long count, const char* text, size_t text_len) {
    const HeldRecords held{uint32_t(first), uint32_t(count), uint32_t(text_len)};
    const size_t at = kept.size();
    kept.resize(at + sizeof held + text_len);
    std::memcpy(kept.data() + at, &held, sizeof held);
    if (text_len) std::memcpy(kept.data() + at + sizeof held, text, text_len);
}

// A file prepared ahead, the current one, or a part of it: its records
// and those that hold the string told as reading them here would have
// told them. The number of those that hold it.
int64_t take_prepared(FileConsumer& out, long records, std::span<const char> kept) {
    int64_t searched = 0, changed = 0;
    auto searched_up_to = [&](int64_t n) {
        if (n > searched) out.records_searched(n - searched);
        searched = std::max(searched, n);
    };
    for (size_t at = 0; at < kept.size();) {
        HeldRecords held;
        std::memcpy(&held, kept.data() + at, sizeof held);
        at += sizeof held;
        searched_up_to(int64_t(held.first) - 1);
        searched_up_to(int64_t(held.first) - 1 + held.count);
        if (held.count == 1) out.record_changed(kept.data() + at, held.text_len, nullptr, 0, true);
        else out.records_changed(held.count);
        changed += held.count;
        at += held.text_len;
    }
    searched_up_to(records);
    return changed;
}
}  // namespace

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
        const int got = dos::fparts_next(IN, &part);
        if (got == 0) continue;
        if (got == -2) fail_on("Unable to read:", PATH_FILE);
        if (got < 0) return std::nullopt;
        searched += part.records;
        changed += take_prepared(out, part.records, part.kept);
        if (part.last) return FileEnd::DONE;
    }
}

long prepare_file(dos::Stream* in, const RunSettings& run, std::vector<char>& kept, bool at_start) {
    char record_buf[RECORD_SIZE];
    RecordReader reader(in, record_buf, BYTES_READ, run.keep_ends);
    reader.search_ahead(run.change, !run.exact);
    const bool counting_only = counts_only(run);
    kept.clear();
    long records = 0, held = 0;
    for (;;) {
        const char* text;
        size_t bytes;
        if (records > 0) {
            if (long n = reader.take_span(false, &text, &bytes)) {
                records += n;
                continue;
            }
            if (long n = counting_only && held > 0 ? reader.take_holding() : 0) {
                keep_held(kept, records + 1, n, nullptr, 0);
                records += n;
                held += n;
                continue;
            }
        }
        const char* record;
        const int n = reader.next(&record);
        if (n == 0) return dos::ferror(in) ? -1 : records;
        if (++records == 1 && at_start) {
            if (record != record_buf) std::memcpy(record_buf, record, size_t(n));
            record_buf[n] = '\0';
            if (!passes_binary_test(record_buf)) return dos::FIRST_RECORD_BINARY;
        }
        if (!reader.may_hold()) continue;
        const size_t text_len = held_text_length(run, reader, record, size_t(n));
        if (text_len == 0) continue;
        // Only a Search leaves a record with an occurrence as it was.
        if (run.action != SR_SEARCH) return -1;
        keep_held(kept, records, 1, record, run.detail_lines ? text_len : 0);
        if (kept.size() > MOST_KEPT) return -1;
        ++held;
    }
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
    // Read ahead and prepared: its records are told as they were found,
    // and nothing of it is read here.
    if (const long records = dos::frecords(IN); records >= 0 || records == dos::FIRST_RECORD_BINARY) {
        if (escape_pressed()) return out.file_ended(FileEnd::STOP, PassedOver::NONE, IN);
        if (records == dos::FIRST_RECORD_BINARY) {
            out.records_searched(1);
            return out.file_ended(FileEnd::PASSED_OVER, PassedOver::BINARY, IN);
        }
        take_prepared(out, records, dos::fkept(IN));
        return out.file_ended(FileEnd::DONE, PassedOver::NONE, IN);
    }
    // Most lines hold no occurrence: the reader finds the few that may once
    // per buffer, and the others are never searched.
    RecordReader reader(IN, SVE, BYTES_READ, run.keep_ends);
    reader.search_ahead(run.change, !run.exact);
    FileRecords file{run, reader, out};
    const bool counting_only = counts_only(run);
    // A large file is read in parts on every thread there is, when threads
    // read ahead; from a part that must be read here on, it is read here.
    if (dos::fparts_begin(IN))
        if (const std::optional<FileEnd> end = file.take_parts()) return out.file_ended(*end, PassedOver::NONE, IN);

    for (;;) {
        if (escape_pressed()) return out.file_ended(FileEnd::STOP, PassedOver::NONE, IN);
        // After the first record and its binary test, most records come in
        // spans without an occurrence, each counted and polled for once.
        if (file.searched > 0 && (file.take_span() || (counting_only && file.take_holding()))) continue;
        const char* record;
        int n = reader.next(&record);
        if (n == 0) {
            // A read error is not the end of the file: nothing is copied back.
            if (dos::ferror(IN)) fail_on("Unable to read:", PATH_FILE);
            break;
        }
        ++file.searched;
        out.records_searched(1);
        if (file.searched == 1) {
            record = record_in_sve(record, static_cast<size_t>(n));
            if (!passes_binary_test(SVE)) return out.file_ended(FileEnd::PASSED_OVER, PassedOver::BINARY, IN);
        }
        file.process_record(record, static_cast<size_t>(n));
    }
    const PassedOver cut = file.would_be_cut();
    return out.file_ended(cut == PassedOver::NONE ? FileEnd::DONE : FileEnd::PASSED_OVER, cut, IN);
}

}  // namespace dalk
