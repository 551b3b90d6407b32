#include "engine/record.h"

#include <cstring>

#include "engine/escape_poll.h"
#include "engine/failure.h"
#include "engine/path_join.h"
#include "engine/walk_state.h"
#include "engine/work_file.h"
#include "kit/keyboard.h"
#include "kit/text_ops.h"
#include "report/audit.h"
#include "report/panel.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

char SVE[RECORD_SIZE];
char BFR[REPLACED_ROOM];
int16_t FIRST_FILE;
int16_t ERROR_FOUND;
dos::FileStamp READ_STAMP;

namespace {
void close_stream(dos::Stream*& s) {
    if (s) dos::fclose(s);
    s = nullptr;
}

void write_to_work_file(const char* text, size_t n) {
    if (n && dos::fwrite_text(text, n, OUT) < 0) fail("Write to new work file failed");
}

// The record in SVE, zero-terminated, as the binary test and the audit
// trail take it; a record read in place is copied there.
const char* hold(const char* record, size_t n) {
    if (record != SVE) {
        std::memcpy(SVE, record, n);
        SVE[n] = '\0';
    }
    return SVE;
}

// One record of n characters (in SVE, or in place in the stream's buffer):
// replaced, counted, logged and, in Replace mode, written to the work file.
void process_record(const Change& change, const char* record, size_t n) {
    // Most records hold no occurrence, and the search run ahead knows it.
    if (!dos::may_hold(IN)) {
        if (SR == 1) write_to_work_file(record, n);
        return;
    }
    auto replace = CSE[0] == 'Y' ? chgc : chgi;
    size_t text_len = n;
    char* end = replace(record, n, change, BFR);
    // A NUL ends the record's text: only an occurrence before it counts.
    // Looked for only in a record with an occurrence, which is rare.
    if (end) {
        record = hold(record, n);
        if (const char* nul = static_cast<const char*>(std::memchr(SVE, '\0', n))) {
            text_len = static_cast<size_t>(nul - SVE);
            end = replace(SVE, text_len, change, BFR);
        }
    }
    if (end) {
        if (FIRST_FILE == 1 && LOG_OPEN == 1) {
            FIRST_FILE = 0;
            write_audit_file_line();
        }
        count_record_changed();
        write_audit_detail(SVE, BFR);
    }
    if (SR != 1) return;
    if (!end) {
        write_to_work_file(record, n);
        return;
    }
    write_to_work_file(BFR, end - BFR);
    write_to_work_file(SVE + text_len, n - text_len);
}
// The search run ahead over the input stream's buffer.
const char* find_exact(const char* from, const char* end, const void* change) {
    return static_cast<const Change*>(change)->find_exact(from, end);
}
const char* find_folded(const char* from, const char* end, const void* change) {
    return static_cast<const Change*>(change)->find_folded(from, end);
}
}  // namespace

void check_for_binary() {
    ERROR_FOUND = 0;
    for (int i = 0; i < BYTES_READ; ++i) {
        unsigned char c = static_cast<unsigned char>(SVE[i]);
        if (c == '\n' || c == '\0') return;
        if (c <= 0x08) {
            close_stream(IN);
            close_stream(OUT);
            ERROR_FOUND = 1;
            error("File appears to be binary and cannot be processed");
            return;
        }
    }
}

void handle_file() {
    count_file_searched();
    char* name = FFBLK[BLK].ff_name;
    kit::STRSETSZ(name, 12);
    blank_file_counts();
    CNT_CHG = 0;
    CNT_PRO = 0;
    join_path(PATH_FILE, sizeof PATH_FILE, PATH_FILE, name);
    show_current_file();

    IN = dos::fopen(PATH_FILE, "r");
    if (IN && !dos::same_file(IN, &FFBLK[BLK])) close_stream(IN);
    if (!IN) fail_on("Unable to open:", PATH_FILE);
    READ_STAMP = dos::fstamp(IN);
    if (SR == 1) create_work_file();
    FIRST_FILE = 1;
    const Change change(S_FROM, S_TO);
    // Most lines hold no occurrence: the stream finds the few that may
    // once per buffer, and the others are never searched.
    if (!change.holds_line_end()) dos::search_ahead(IN, CSE[0] == 'Y' ? find_exact : find_folded, &change);

    for (;;) {
        if (escape_pressed()) {
            close_stream(IN);
            close_stream(OUT);
            kit::KBPUT(kit::key::ESC);
            return;
        }
        const char* record;
        int n = dos::fgets_view(&record, SVE, BYTES_READ, IN);
        if (n == 0) {
            // A read error is not the end of the file: nothing is copied back.
            if (dos::ferror(IN)) fail_on("Unable to read:", PATH_FILE);
            break;
        }
        count_record_searched();
        if (CNT_PRO == 1) {
            record = hold(record, static_cast<size_t>(n));
            check_for_binary();
            if (ERROR_FOUND) return;
        }
        process_record(change, record, static_cast<size_t>(n));
    }

    close_stream(IN);
    if (OUT) {
        // Closing writes out what the stream still buffers.
        int closed = dos::fclose(OUT);
        OUT = nullptr;
        if (closed == -1) fail("Write to new work file failed");
    }
    if (SR == 1 && CNT_CHG > 0) {
        copy_file_back();
    }
}

}  // namespace dalk
