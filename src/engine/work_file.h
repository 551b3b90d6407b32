// The work file "DALK.TMP" in the current directory, which carries a
// changed file back in Replace mode.
//
// The work file is held by its descriptor from its creation until this run
// is done with it, and locked: what the copy-back reads is exactly what
// record processing wrote, whatever happens to the name meanwhile, and
// another DALK never removes, empties or uses it. It is created
// exclusively (never through a link), readable by the user alone, made
// once a run, written over for each file (cut at the end of what was
// written when its stream is closed) and removed when the run ends.
//
// Before a copy-back empties a file, the record "DALK.REC" beside the work
// file tells what is being rewritten (the DOS path, the real path, its size
// and time stamp, filled out with blanks to a fixed size); it is blanked
// (written over with blanks, its space kept for the next one) when the
// copy-back is whole, so a kill never leaves a
// file cut short without a note of where its complete new content is; an
// empty or blank record tells of nothing. For a file of 1 MiB and more the
// work file's content, the record and both names are put on the disk
// (fdatasync, fsync) before the file is emptied, and the file itself before
// the record is blanked, so that a power cut loses nothing either. The copy-back is checked against
// the work file: a change made by another program meanwhile fails like a
// failed write.
//
// A work file is never removed or emptied unless this run made it and is
// done with it. When a copy-back fails after the file was emptied, the work
// file is kept under the first free name of DALK0001.SAV to DALK9999.SAV,
// which the first message names. A work file or record that nobody holds
// (left by a run that was killed, or a user's own file of that name) is
// kept the same way when the form is next shown, and the user told which
// file may be cut short and where its complete new content is; the same
// notes are printed on standard error when the program ends. When every
// .SAV name is taken, nothing is removed.
//
// A second DALK whose work file name is held by a running DALK cannot
// create its work file: "Unable to create: DALK.TMP", and it ends through
// the error exit, leaving the other's files alone.
#pragma once

#include <cstdio>

#include "dos/dos.h"

namespace dalk {

// The record of a copy-back, beside the work file.
extern const char RECORD_FILE[9];

// The work file as OUT, held and empty: the one kept from the last file, or
// a new one; "Unable to create:" and the error exit on failure.
void create_work_file();

// Copies the work file back over PATH_FILE under the "Updating: " box,
// with the terminating signals held back until the copy is whole. A
// failure shows its message and takes the error exit.
void copy_file_back();

// Simulate with a diff: the new content that the work file holds for the
// current file (IN), told as a copy-back would tell it; nothing is written.
void show_new_content();

// The end of a run: the work file and the record removed, and let go.
void remove_work_file();

// Before the form: this run's work file removed; a work file or record
// that nobody holds kept under a .SAV name, and the user told.
void keep_left_over_work_files();

// Whether a directory entry is a work file, a record (this run's or
// another DALK's) or a kept new content (DALKnnnn.SAV) in the current
// directory: never processed.
bool is_work_file(const dos::ffblk& entry);

// The notes on left-over work files kept in this session, one a line, for
// standard error when the program ends.
void print_work_file_notes(std::FILE* to);

}  // namespace dalk
