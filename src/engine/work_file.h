// The work file "DALK.TMP" in the current directory, which carries a
// changed file back in Replace mode.
//
// The work file is held by its descriptor from its creation until this run
// is done with it, and locked: what the copy-back reads is exactly what
// record processing wrote, whatever happens to the name meanwhile, and
// another DALK never removes, empties or uses it. It is created
// exclusively (never through a link), readable by the user alone, made
// once a run, written over for each file (cut at the end of what was
// written when its stream is closed) and removed when the run ends, also
// through the error exit unless it is then the one whole copy of a file's
// new content.
//
// The work file is made together with its record "DALK.REC", whose first
// line names it by device and inode, so that a start after a run that was
// killed knows the work file for this program's own. Each is made without
// a name and named only once it is what it should be (the record before
// the work file); where DALK.REC is taken (a planted link, FIFO or
// directory, another user's file) the record takes the first free
// DALKnnnn.REC instead. Before a copy-back empties a file, the record tells
// what is being rewritten (the DOS path, the real path, its size and time
// stamp, filled out with blanks to a fixed size); it is blanked after its
// first line (its space kept for the next one) when the copy-back is
// whole, so a kill never leaves a file cut short without a note of where
// its complete new content is; a record blank after its first line tells
// of nothing. For a file of 1 MiB and more the work file's content, the
// record and both names are put on the disk (fdatasync, fsync) before the
// file is emptied, and the file itself before the record is blanked, so
// that a power cut loses nothing either. The copy-back is checked against
// the work file: a change made by another program meanwhile fails like a
// failed write, and what that program wrote is never written over.
//
// When a copy-back fails after the file was emptied, the work file is kept
// under the first free name of DALK0001.SAV to DALK9999.SAV, which the
// first message names. Before the form is shown, a left-over that nobody
// holds is looked at: one whose record tells of a copy-back that did not
// end is kept the same way and the user told which file may be cut short
// and where its complete new content is; one whose record tells of none
// is removed with it; a DALK.TMP that no record names (a user's own file
// of that name) is kept and the user told. Nothing of another user's is
// taken for the user's own, moved or removed: the user is told it is
// someone else's. The notes are printed on standard error too when the
// program ends. When every .SAV name is taken, nothing is removed.
//
// A second DALK whose work file name is held by a running DALK cannot
// create its work file: "Unable to create: DALK.TMP", and it ends through
// the error exit, leaving the other's files alone.
#pragma once

#include <cstdio>

#include "dos/dos.h"

namespace dalk {

// The record made with the work file, beside it (DALKnnnn.REC where that
// name is taken).
extern const char RECORD_FILE[9];

// The work file as OUT, held and empty: the one kept from the last file, or
// a new one; "Unable to create:" and the error exit on failure.
void create_work_file();

// Copies the work file back over entry, the file PATH_FILE names, under the "Updating: " box,
// with the terminating signals held back until the copy is whole. A
// failure shows its message and takes the error exit.
void copy_file_back(const dos::ffblk& entry);

// Simulate with a diff: the new content that the work file holds for the
// current file (file reads it), told as a copy-back would tell it; nothing
// is written.
void show_new_content(dos::Stream* file);

// The end of a run: the work file and the record removed, and let go.
void remove_work_file();

// The error exit: the same, unless the record tells of a copy-back whose
// new content could not be kept under a .SAV name: then both stay for the
// next start, and are only let go.
void let_go_of_work_files();

// Before the form: this run's work file removed; the left-overs that
// nobody holds kept or removed, and the user told.
void keep_left_over_work_files();

// Whether a directory entry is a work file or a record that a running DALK
// holds (anywhere), or any of those or a kept new content (DALKnnnn.SAV) in
// the current directory: never processed.
bool is_work_file(const dos::ffblk& entry);

// The notes on left-over work files kept in this session, one a line, for
// standard error when the program ends.
void print_work_file_notes(std::FILE* to);

// Back to the state of a new session: the work files let go, the notes
// forgotten (with reset_engine).
void reset_work_files();

}  // namespace dalk
