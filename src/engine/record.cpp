#include "engine/record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "engine/run_end.h"
#include "engine/run_records.h"
#include "engine/walk_state.h"
#include "engine/work_file.h"
#include "kit/text_ops.h"
#include "report/audit.h"
#include "report/panel.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

char SVE[RECORD_SIZE];
char BFR[REPLACED_ROOM];
int16_t FIRST_FILE;
dos::FileStamp READ_STAMP;

namespace {
// A line (no LF but perhaps its last byte: a record, as read or changed by
// a new string without LF) is written without a search for others.
void write_to_work_file(const char* text, size_t n, bool line) {
    if (n && (line ? dos::fwrite_line(text, n, OUT) : dos::fwrite_text(text, n, OUT)) < 0)
        fail("Write to new work file failed");
}

// The last piece of a record, which holds its LF if it has one: with
// crlf (line ends kept, and the record was read with a CR-LF pair) the LF
// is written as the pair again.
void write_record_end(const char* text, size_t n, bool crlf, bool line = true) {
    if (crlf && n && text[n - 1] == '\n') {
        write_to_work_file(text, n - 1, line);
        write_to_work_file("\r\n", 2, false);
    } else {
        write_to_work_file(text, n, line);
    }
}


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

// In Replace mode the work file is made at a file's first changed record,
// so that a file without one costs no work file. It first receives the
// records before that one: the file's bytes up to where that record began,
// as they were read (in text mode every CR dropped; no Ctrl-Z stands before
// a record that was read; with line ends kept, as they are).
void start_work_file(long upto, bool keep_ends) {
    note_first_change();
    create_work_file();
    static char bytes[1 << 16];
    for (long at = 0; at < upto;) {
        long n = dos::fpread(IN, bytes, std::min(sizeof bytes, size_t(upto - at)), at);
        if (n <= 0) fail_on("Unable to read:", PATH_FILE);
        at += n;
        write_to_work_file(bytes, keep_ends ? size_t(n) : size_t(std::remove(bytes, bytes + n, '\r') - bytes),
                           false);
    }
}

// A record with an occurrence, its text as read and (but in Search) as
// changed: the file's name in the audit trail before its first one,
// counted, logged.
void note_changed(const char* as_read, size_t read_len, const char* as_changed = nullptr,
                  size_t changed_len = 0, bool changed_is_line = true) {
    if (FIRST_FILE == 1 && LOG_OPEN == 1) {
        FIRST_FILE = 0;
        write_audit_file_line();
    }
    count_record_changed();
    write_audit_detail(as_read, read_len, as_changed, changed_len, changed_is_line);
}

// Search shows nothing of a changed record (its audit trail takes the
// record as read, where it lies), so whether the record's text holds the
// string is all it needs to know: nothing is replaced or copied.
// The length of the record's text when it holds the string, else 0.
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

void search_record(const RunSettings& run, const RecordReader& reader, const char* record, size_t n) {
    if (const size_t text_len = held_text_length(run, reader, record, n)) note_changed(record, text_len);
}

// One record of n characters (in SVE, or in place in the stream's buffer):
// replaced, counted, logged and, in Replace mode, written to the work file.
void process_record(const RunSettings& run, const RecordReader& reader, const char* record, size_t n) {
    const Change& change = run.change;
    const bool crlf = run.keep_ends && reader.ended_crlf();
    // Most records hold no occurrence, and the search run ahead knows it.
    if (!reader.may_hold()) {
        if (OUT) write_record_end(record, n, crlf);
        return;
    }
    if (run.action == SR_SEARCH) {
        search_record(run, reader, record, n);
        return;
    }
    auto replace = run.exact ? chgc : chgi;
    size_t text_len = n;
    char* end = replace(record, n, change, BFR, reader.holds() ? record + reader.first_hit() : nullptr);
    if (end) {
        text_len = text_length(reader, record, n);
        if (text_len < n) end = replace(record, text_len, change, BFR, nullptr);
    }
    if (end && !OUT && writes_new_content()) start_work_file(reader.start(), run.keep_ends);
    if (end) note_changed(record, text_len, BFR, size_t(end - BFR), run.changed_is_line);
    if (!OUT) return;  // no new content is written, or no change in the file yet
    if (!end) {
        write_record_end(record, n, crlf);
        return;
    }
    if (text_len == n) {
        write_record_end(BFR, end - BFR, crlf, run.changed_is_line);
        return;
    }
    write_to_work_file(BFR, end - BFR, run.changed_is_line);
    write_record_end(record + text_len, n - text_len, crlf);
}
// The records up to the next one that may hold an occurrence, taken at
// once: counted and shown once, and written to the work file when there is
// one. False when there are none.
bool take_span(RecordReader& reader) {
    const char* text;
    size_t bytes;
    long records = reader.take_span(OUT != nullptr, &text, &bytes);
    if (records == 0) return false;
    count_records_searched(records);
    if (OUT) write_to_work_file(text, bytes, false);
    return true;
}

// Whether the run is a Search that writes no detail lines: it only counts
// the records that hold the string.
bool counts_only(const RunSettings& run) { return run.action == SR_SEARCH && !run.detail_lines; }

// In such a run, once the file has a changed record (its name in the audit
// trail, the run's files changed counted), the records that the search
// ahead knows to hold the string are taken at once, counted and shown once.
// False when there are none.
bool take_holding(RecordReader& reader) {
    if (CNT_CHG == 0) return false;
    long records = reader.take_holding();
    if (records == 0) return false;
    count_records_searched(records);
    count_records_changed(records);
    return true;
}
}  // namespace

namespace {
// Whether the file just read (IN, still open), which has a changed record,
// would lose bytes if rewritten by the text rules: dos::TEXT_LONE_CR or
// dos::TEXT_AFTER_CTRL_Z, else 0. In Replace, and in Simulate, which
// foretells it, such a file is left as it was: taken out of the run's
// totals, said so after its lines in the audit trail and in a box like the
// binary file's (ESC as the answer stops the run), or with SKIP_BINARY
// counted for the run's end instead, as such a file is seldom text. Read
// as bytes (line ends kept), a file is rewritten whole and never cut.
int would_be_cut(const RunSettings& run) {
    if (run.action == SR_SEARCH || run.keep_ends || CNT_CHG == 0) return 0;
    const int dropped = dos::ftext_dropped(IN);
    if (dropped < 0) fail_on("Unable to read:", PATH_FILE);
    return dropped;
}

FileEnd pass_over_as_cut(int dropped, bool skip_binary) {
    const char* why = dropped == dos::TEXT_LONE_CR ? "File has a CR without LF and cannot be rewritten"
                                                  : "File has bytes after a Ctrl-Z and cannot be rewritten";
    take_back_file_changed();
    write_audit_passed_over(why, PATH_FILE);
    note_passed_over(why);
    if (skip_binary) {
        count_cut_passed_over();
        return FileEnd::PASSED_OVER;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s:", why);
    if (!error(compose_msg(text, PATH_FILE))) return FileEnd::PASSED_OVER;
    note_run_stopped();
    return FileEnd::STOP;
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

// The binary test on the first record, in SVE: a byte 0x01 to 0x08 before
// its LF or NUL refuses the file (streams closed, the message shown, or
// with SKIP_BINARY the file counted for the run's end instead). DONE when
// the file is taken.
// Whether the first record, zero-terminated in a record buffer, passes the
// binary test.
bool passes_binary_test(const char* record) {
    const int i = first_telling_byte(record);
    return i == BYTES_READ || record[i] == '\n' || record[i] == '\0';
}

FileEnd check_for_binary(bool skip_binary) {
    if (passes_binary_test(SVE)) return FileEnd::DONE;
    close_stream(IN);
    close_stream(OUT);
    // Passed over without a box when asked, and counted for the run's end.
    if (skip_binary) {
        count_binary_passed_over();
        return FileEnd::PASSED_OVER;
    }
    // ESC as the answer stops the run too, so that a tree full of binary
    // files is left with one key.
    if (!error("File appears to be binary and cannot be processed", PATH_FILE)) return FileEnd::PASSED_OVER;
    note_run_stopped();
    return FileEnd::STOP;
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

// A file prepared ahead, the current one: its records counted and those
// that hold the string written to the audit trail, as reading it here
// would have counted and written them.
void take_prepared(long records, std::span<const char> kept) {
    for (size_t at = 0; at < kept.size();) {
        HeldRecords held;
        std::memcpy(&held, kept.data() + at, sizeof held);
        at += sizeof held;
        count_records_searched(long(held.first) - 1 - CNT_PRO);
        if (held.count == 1) {
            count_record_searched();
            note_changed(kept.data() + at, held.text_len);
        } else {
            count_records_searched(held.count);
            count_records_changed(held.count);
        }
        at += held.text_len;
    }
    count_records_searched(records - CNT_PRO);
}
}  // namespace

long prepare_file(dos::Stream* in, const RunSettings& run, std::vector<char>& kept) {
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
        if (++records == 1) {
            if (record != record_buf) std::memcpy(record_buf, record, size_t(n));
            record_buf[n] = '\0';
            if (!passes_binary_test(record_buf)) return -1;
        }
        if (!reader.may_hold()) continue;
        // Only a Search leaves a record with an occurrence as it was.
        if (run.action != SR_SEARCH) return -1;
        if (const size_t text_len = held_text_length(run, reader, record, size_t(n))) {
            keep_held(kept, records, 1, record, run.detail_lines ? text_len : 0);
            ++held;
        }
    }
}

FileEnd handle_file(dos::ffblk& entry, const RunSettings& run) {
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
    count_file_searched();
    char* name = entry.ff_name;
    kit::STRSETSZ(name, 12);
    blank_file_counts();
    join_path(PATH_FILE, sizeof PATH_FILE, PATH_FILE, name);
    show_current_file();
    if (!IN) fail_on("Unable to open:", PATH_FILE);
    READ_STAMP = dos::fstamp(IN);
    FIRST_FILE = 1;
    // Read ahead and found to hold no occurrence: its records are counted
    // as they were found, and nothing of it is read here.
    if (const long records = dos::frecords(IN); records >= 0) {
        if (escape_pressed()) {
            close_stream(IN);
            stop_run_in_file();
            return FileEnd::STOP;
        }
        take_prepared(records, dos::fkept(IN));
        close_stream(IN);
        if (CNT_CHG > 0) note_linked_file(entry);
        return FileEnd::DONE;
    }
    // Most lines hold no occurrence: the reader finds the few that may once
    // per buffer, and the others are never searched.
    RecordReader reader(IN, SVE, BYTES_READ, run.keep_ends);
    reader.search_ahead(run.change, !run.exact);
    const bool counting_only = counts_only(run);

    for (;;) {
        if (escape_pressed()) {
            close_stream(IN);
            close_stream(OUT);
            stop_run_in_file();
            return FileEnd::STOP;
        }
        // After the first record and its binary test, most records come in
        // spans without an occurrence, each counted and polled for once.
        if (CNT_PRO > 0 && (take_span(reader) || (counting_only && take_holding(reader)))) continue;
        const char* record;
        int n = reader.next(&record);
        if (n == 0) {
            // A read error is not the end of the file: nothing is copied back.
            if (dos::ferror(IN)) fail_on("Unable to read:", PATH_FILE);
            break;
        }
        count_record_searched();
        if (CNT_PRO == 1) {
            record = record_in_sve(record, static_cast<size_t>(n));
            if (const FileEnd end = check_for_binary(run.skip_binary); end != FileEnd::DONE) {
                note_passed_over("binary");
                return end;
            }
        }
        process_record(run, reader, record, static_cast<size_t>(n));
    }

    const int cut = would_be_cut(run);
    // Closing writes out what the stream still buffers.
    if (close_stream(OUT) == EOF) fail("Write to new work file failed");
    if (cut) {
        close_stream(IN);
        return pass_over_as_cut(cut, run.skip_binary);
    }
    if (run.action == SR_SIMULATE && CNT_CHG > 0 && writes_new_content()) show_new_content();
    close_stream(IN);
    if (run.action == SR_REPLACE && CNT_CHG > 0) copy_file_back(entry);
    if (CNT_CHG > 0) note_linked_file(entry);
    return FileEnd::DONE;
}

}  // namespace dalk
