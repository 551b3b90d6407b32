// Processing one file selected by the walk: its records are read as text,
// each one searched and replaced in every action; what the file yields (its
// records searched and changed, from its first changed record on its new
// content in a run that writes one, how it ended) goes to a consumer
// (engine/file_consumer.h), which counts and shows it, writes the audit
// trail and the work file and copies the file back.
//
// The file opened must be the very file whose entry the walk found: a name
// that has come to stand for another file since (a file added or removed
// beside it moves the numbers of aliases) is taken as gone.
//
// The record as read stays in SVE; a line that the text mode leaves as it
// is in the stream's buffer is searched there in place and copied into SVE
// only when something needs it (the binary test of the first record, the
// audit trail of a changed one). The replacement builds the changed record
// in BFR, which has room for the largest growth a record can take, so a
// changed record is always written whole. A NUL byte ends a record's text
// for the search and the audit trail, but the bytes after it still reach
// the work file unchanged.
//
// The text rules drop every CR and end the text at the first Ctrl-Z, which
// a rewrite makes final: a file with a CR that no LF follows, or with bytes
// other than Ctrl-Z after its first Ctrl-Z, is not rewritten (nor shown as
// rewritten by Simulate) but passed over once read, with a box that names
// it and why. A file read to its end tells that without a second reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dos/dos.h"
#include "engine/file_consumer.h"
#include "engine/replace.h"

namespace dalk {

constexpr int RECORD_SIZE = 8192;
constexpr int BYTES_READ = 8000;  // the read limit: 7999 characters at most

extern char SVE[RECORD_SIZE];     // the current record as read
extern char BFR[REPLACED_ROOM];   // the current record after the replacement
extern dos::FileStamp READ_STAMP; // the file being processed, as it was opened

// What record processing takes of the form for a run, made once when the
// run starts (the form's fields stay where they are, its storage): the
// search and new strings prepared, whether a changed record is a line (the
// new string holds no LF), whether case is significant, the action,
// whether files are read as bytes (line ends kept) and binary files passed
// over without their box, and whether the audit trail takes each changed
// record. Read only, so the threads that read ahead may read it too.
struct RunSettings {
    Change change;
    bool changed_is_line;
    bool exact;
    int16_t action;
    bool keep_ends;
    bool skip_binary;
    bool detail_lines;

    static RunSettings from_form();
};

// Processes the file that the walk found, entry (the current entry of its
// directory's search); PATH_FILE holds the path of its directory and then
// the file's full name. What it yields goes to out, whose answer at the
// file's end is returned. A failure to open or read ends the program
// through the error exit.
FileEnd handle_file(dos::ffblk& entry, const RunSettings& run, FileConsumer& out);

// Asked on the threads that read ahead, of a file read whole: its number
// of records when handle_file can take what record processing yields of
// it (kept, dalk::KeptYieldReader) as the file's result without reading it
// again; dos::FIRST_RECORD_BINARY when its first record fails the binary
// test, which handle_file then tells as reading it would; else -1 (in
// Replace and Simulate a record with an occurrence, whose file the walk
// has open for its rewrite, or what is kept would pass MOST_KEPT: such a
// file is left to the walk, which streams it). It reads nothing but the
// stream and the run's settings.
constexpr size_t MOST_KEPT = size_t(8) << 20;
// A part of a large file (a stream over whole lines of it) is prepared the
// same way, its changed records and their new content kept too: at_start
// tells the part that begins the file, whose first record alone takes the
// binary test.
long prepare_file(dos::Stream* in, const RunSettings& run, std::vector<char>& kept, bool at_start, bool part);

}  // namespace dalk
