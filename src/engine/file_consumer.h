// What record processing yields of one file, told as it goes to the run's
// consumer: the panel, the audit trail, the work file and the copy-back,
// the undo journal and the diff (engine/file_reports.h); the tests record
// a yield and tell it to them again, to show that these calls are all a
// file yields. Record
// processing only reads the file; everything a user or a file sees of it
// is the consumer's.
//
// The calls come in the order of the file's records: file_begun, then
// records searched and changed, and in a run that writes new contents,
// from the file's first changed record on, the new content in pieces; then
// file_ended, once. Records are told one at a time or many at once (a span
// without an occurrence), never a call per record where the records come
// in spans.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/dos.h"

namespace dalk {

// How a file's processing ended: the file was done with (changed or not),
// passed over (the binary test refused it, the text rules would cut it, a
// later name of a file already changed), or the user asked to stop the
// run (ESC or Ctrl-C in its records or as the answer to its box).
enum class FileEnd { DONE, PASSED_OVER, STOP };

// Why a file is passed over: the binary test refused its first record, or
// its rewrite by the text rules would drop a CR that no LF follows or the
// bytes after its first Ctrl-Z.
enum class PassedOver : uint8_t { NONE, BINARY, LONE_CR, AFTER_CTRL_Z };

class FileConsumer {
public:
    virtual ~FileConsumer() = default;

    // The file that the walk found (entry; PATH_FILE its full name) is
    // opened, or failed to open (the error exit follows).
    virtual void file_begun(const dos::ffblk& entry) = 0;
    // n more records read, each searched.
    virtual void records_searched(int64_t n) = 0;
    // n records just searched hold the string, taken at once without their
    // lines (a Search that writes no detail lines).
    virtual void records_changed(int64_t n) = 0;
    // One record with an occurrence, its text as read and (but in Search)
    // as changed, neither holding a NUL; as_changed holds no LF but
    // perhaps its last byte when changed_is_line.
    virtual void record_changed(const char* as_read, size_t read_len, const char* as_changed, size_t changed_len,
                                bool changed_is_line) = 0;
    // The file's first changed record, in a run that writes new contents:
    // its new content begins (file reads the file, open, as it was read).
    virtual void new_content_begun(dos::Stream* file) = 0;
    // The next n bytes of the new content; with line, a record's text (no
    // LF but perhaps its last byte).
    virtual void new_content(const char* text, size_t n, bool line) = 0;
    // The next bytes of the new content as the work file's stream writes
    // them (dos::text_written, in text mode), prepared where the file was
    // read ahead.
    virtual void new_content_written(const char* bytes, size_t n) = 0;
    // The file's end: DONE after its last record, PASSED_OVER (why) or
    // STOP (ESC in its records). The consumer takes the file's stream,
    // file (the file read, or null), and closes it. What the walk does
    // next: a box answered with ESC turns a file passed over into a stop.
    virtual FileEnd file_ended(FileEnd end, PassedOver why, dos::Stream*& file) = 0;
};

}  // namespace dalk
