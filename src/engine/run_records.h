// What a run keeps beside the audit trail and the files it rewrites: the
// originals of the undo journal (engine/undo_journal.h) and the diff
// (engine/run_diff.h). The walk, record processing and the copy-back tell
// them here what happens to each file; nothing of this is on the path of a
// record.
#pragma once

#include <cstdio>

#include "dos/dos.h"

namespace dalk {

// The start and the end of a run (the end also after ESC).
void begin_run_records();
void end_run_records();

// Whether record processing writes a changed file's new content to the
// work file: in Replace, and in Simulate when a diff is written.
bool writes_new_content();

// Record processing has met the current file's first changed record and
// is about to write its new content (file reads the file).
void note_first_change(dos::Stream* file);
// Before the copy-back empties the current file (Replace), or in its place
// (Simulate): file reads the file as it is; its new content is the first
// size bytes of content, or, when work is given, the whole work file read
// through work; with sync the copy-back puts the file on the disk.
void note_rewrite(dos::Stream* file, const char* content, long size, dos::Stream* work, bool sync);
// The copy-back of the file just noted is whole.
void note_rewritten();
// The current file is passed over, for the reason given ("binary").
void note_passed_over(const char* why);
// The current entry is a further name of a file changed in this run.
void note_other_name();

// Whether a directory entry is one of the run's own: the diff being
// written, or the undo journal's folder.
bool is_run_record(const dos::ffblk& entry);

// When the program ends: the diff's last words if a rewrite did not end,
// and the journal's notes on standard error.
void finish_run_records(std::FILE* notes);

}  // namespace dalk
