// The audit trail: every run appends one block to the stream LOG, a header
// with the run's parameters, then for each file with a changed record its
// name and, in detail mode, each changed record as read and as changed.
// Every line end is written as "\n" through the text stream (CR-LF in the
// file). Nothing is written while LOG_OPEN is 0; the results of the writes
// are not tested: a full disk loses the text and the run goes on.
#pragma once

#include <cstddef>

namespace dalk {

// Opens the audit trail that AUDIT names, for appending (created when
// missing), and sets LOG_OPEN; true also when AUDIT is empty (no trail).
// False when it cannot be opened.
bool open_audit();
// Closes the audit trail, when it is open.
void close_audit();

// The header: the maker and title lines and the run's parameters.
void write_audit_header();
// The current file's name, PATH_FILE, at its first changed record.
void write_audit_file_line();
// A later name of a file with several names, already changed under first
// in this run: passed over, and said so on a line of its own.
void write_audit_same_file(const char* name, const char* first);
// The line that ends a run's block when a failure ends the program, or
// when the run was stopped: the message, and whether the file named was
// left as it was or may be cut short (emptied for its copy-back and not
// refilled whole); without a file, the message alone.
void write_audit_stop(const char* message, const char* file, bool file_emptied);
// A file with changed records that is not rewritten (nor would be, in
// Simulate), after its lines: why, and that it was not changed.
void write_audit_passed_over(const char* why, const char* file);
// A line of its own about the run (a directory not searched, the binary
// files passed over): the text as it is.
void write_audit_note(const char* text);
// A changed record's lines: in Search mode the record as read; in Replace
// and Simulate modes the record as read and as changed. Each line is ended
// by the record's own LF. The texts are given with their lengths (neither
// holds a NUL); as_changed is not looked at in Search mode, and holds no LF
// but perhaps its last byte when changed_is_line.
void write_audit_detail(const char* as_read, size_t read_len, const char* as_changed, size_t changed_len,
                        bool changed_is_line);

}  // namespace dalk
