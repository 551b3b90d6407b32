#include "engine/file_reports.h"

#include <cstdio>

#include "engine/failure.h"
#include "engine/linked_files.h"
#include "engine/run_end.h"
#include "engine/run_records.h"
#include "engine/work_file.h"
#include "report/audit.h"
#include "report/panel.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

int16_t FIRST_FILE;

void FileReports::file_begun(const dos::ffblk& entry) {
    entry_ = &entry;
    count_file_searched();
    blank_file_counts();
    show_current_file();
    FIRST_FILE = 1;
}

void FileReports::records_searched(int64_t n) { count_records_searched(n); }

void FileReports::records_changed(int64_t n) { count_records_changed(n); }

// The file's name goes to the audit trail before its first changed record.
void FileReports::record_changed(const char* as_read, size_t read_len, const char* as_changed, size_t changed_len,
                                 bool changed_is_line) {
    if (FIRST_FILE == 1 && LOG_OPEN == 1) {
        FIRST_FILE = 0;
        write_audit_file_line();
    }
    count_record_changed();
    write_audit_detail(as_read, read_len, as_changed, changed_len, changed_is_line);
}

void FileReports::new_content_begun(dos::Stream* file) {
    note_first_change(file);
    create_work_file();
}

// A line (no LF but perhaps its last byte: a record, as read or changed by
// a new string without LF) is written without a search for others.
void FileReports::new_content(const char* text, size_t n, bool line) {
    if (n && (line ? dos::fwrite_line(text, n, OUT) : dos::fwrite_text(text, n, OUT)) < 0)
        fail("Write to new work file failed");
}

void FileReports::new_content_written(const char* bytes, size_t n) {
    if (dos::fwrite_bytes(bytes, n, OUT) < 0) fail("Write to new work file failed");
}

FileEnd FileReports::file_ended(FileEnd end, PassedOver why, dos::Stream*& file) {
    if (end == FileEnd::STOP) {
        close_stream(file);
        close_stream(OUT);
        stop_run_in_file();
        return FileEnd::STOP;
    }
    if (end == FileEnd::PASSED_OVER) return pass_over(why, file);
    // Closing writes out what the work file's stream still buffers.
    if (close_stream(OUT) == EOF) fail("Write to new work file failed");
    if (run_.action == SR_SIMULATE && CNT_CHG > 0 && writes_new_content()) show_new_content(file);
    close_stream(file);
    if (run_.action == SR_REPLACE && CNT_CHG > 0) copy_file_back(*entry_);
    if (CNT_CHG > 0) note_linked_file(*entry_);
    return FileEnd::DONE;
}

namespace {
// The box of a file passed over, ESC (or Ctrl-C) as the answer stopping the
// run too, so that a tree full of such files is left with one key.
FileEnd answer_box(const char* text, const char* subject) {
    if (!error(text, subject)) return FileEnd::PASSED_OVER;
    note_run_stopped();
    return FileEnd::STOP;
}
}  // namespace

// The binary test refuses a file at its first record: streams closed, the
// message shown, or with SKIP_BINARY the file counted for the run's end
// instead. A file that the text rules would cut is left as it was in
// Replace, and in Simulate, which foretells it: taken out of the run's
// totals, said so after its lines in the audit trail and in a box like the
// binary file's, or with SKIP_BINARY counted for the run's end instead, as
// such a file is seldom text.
FileEnd FileReports::pass_over(PassedOver why, dos::Stream*& file) {
    if (why == PassedOver::BINARY) {
        close_stream(file);
        close_stream(OUT);
        FileEnd end = FileEnd::PASSED_OVER;
        if (run_.skip_binary) count_binary_passed_over();
        else end = answer_box("File appears to be binary and cannot be processed", PATH_FILE);
        note_passed_over("binary");
        return end;
    }
    if (close_stream(OUT) == EOF) fail("Write to new work file failed");
    close_stream(file);
    const char* cut = why == PassedOver::LONE_CR ? "File has a CR without LF and cannot be rewritten"
                                                 : "File has bytes after a Ctrl-Z and cannot be rewritten";
    take_back_file_changed();
    write_audit_passed_over(cut, PATH_FILE);
    note_passed_over(cut);
    if (run_.skip_binary) {
        count_cut_passed_over();
        return FileEnd::PASSED_OVER;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s:", cut);
    return answer_box(compose_msg(text, PATH_FILE), nullptr);
}

}  // namespace dalk
