// The undo journal: before a Replace run empties a file to rewrite it, the
// file's original bytes are kept in a journal of the user's own, with what
// tells the file again (its real path, device and inode) and the size and
// hash of the content the run writes into it; `dalk --undo` puts them back
// (engine/undo_restore.h).
//
// The journal lives in $XDG_STATE_HOME/dalk (an absolute XDG_STATE_HOME;
// else ~/.local/state/dalk), a folder of the user's own readable by the
// user alone, outside every searched tree (a walk that comes upon it passes
// it over). Each run that rewrites a file has a folder of its own there,
// undo/YYYYMMDD-HHMMSS, made at its first rewrite: an index of lines
// (engine/journal_index.h), locked while the run goes on, a pack that holds
// the originals below 1 MiB one after another, and a file of its own for
// each larger one (a reflink clone where the file system can make one).
// Every folder and file is made exclusively by the program and resolved
// without links (dos/own_dir.h).
//
// A file's original and its index line are written before the file is
// emptied, so a kill at any moment leaves the journal usable for every
// file rewritten; the original is copied while the file's records are
// read, and a large new content hashed while it is copied back, by a
// thread of the journal's own. The line holds the original's hash, which
// an undo checks before it empties the file, so no original waits for the
// disk: one that a power cut kept from reaching it whole is refused, never
// put back. A large original is written past the page cache. The lines are
// put on the disk first (fdatasync, and the folder's names with fsync)
// where the copy-back puts the file there (1 MiB and more).
//
// The journal keeps the last runs (20) up to a budget of bytes (2 GiB of
// originals) by default: making room drops the oldest runs first, and says
// so. A run whose own originals outgrow the budget, or that meets a full
// disk or no usable journal, never stops for it: the file is rewritten
// without its original, and the end of the run says which files the undo
// does not cover (a message, and a line for each on standard error when the
// program ends).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "dos/dos.h"
#include "dos/own_dir.h"

namespace dalk {

struct UndoSettings {
    bool on = true;                     // --no-undo: off
    int64_t budget = int64_t(2) << 30;  // the bytes of originals all runs keep together
    int runs = 20;                      // the runs kept
};
void set_undo_settings(const UndoSettings& settings);
const UndoSettings& undo_settings();

// The journal's folder (dalk in the state folder); false when no absolute
// path for it is known (no home).
bool journal_path(std::string& path);
// The journal's folder as state and the folder of its runs in it, both made
// when asked and missing; false with why when they cannot be had.
bool open_runs_folder(dos::OwnDir& state, dos::OwnDir& runs, bool make, std::string& why);
// Whether a name in that folder is a run's (YYYYMMDD-HHMMSS or with -N).
bool is_run_name(const std::string& name);
// A number of bytes as people read it: "812 bytes", "2 GiB", "1.5 MiB".
std::string size_text(int64_t bytes);
// Drops a run from the journal in one step (its folder taken out of the
// runs' names first, then removed), so that a kill in the middle never
// leaves half a run; what such a kill left is removed by the next run.
// False with errno set when it cannot be taken out.
bool drop_run(dos::OwnDir& runs, const std::string& name);
// The lines of an index that can be read (at most this many bytes).
constexpr size_t INDEX_MAX = size_t(1) << 30;

// The start of a run: no folder of its own yet; where the journal is, so
// that the walk passes it over.
void begin_undo_run();
// At the first changed record of the current file (FFBLK[BLK], PATH_FILE,
// READ_STAMP) in Replace: its original begins to be copied from file, the
// stream record processing reads, by a thread of the journal's own while
// the records go on. real is its real path, start_real that of the run's
// starting directory. A file the budget, a full disk or a missing journal
// keeps out is noted as not covered when it is rewritten.
void keep_original_from(dos::Stream* file, const std::string& real, const std::string& start_real);
// Before the copy-back empties the file: the copy has ended and the file's
// line is written, with new_size and new_hash telling what the run writes
// into it; for a new content in the work file (work given) the hash is
// made while the copy-back writes it, and follows. With sync the
// copy-back puts the file on the disk, and the line is put there first
// (as it is for every original of 1 MiB and more).
void kept_original(const std::string& new_hash, dos::Stream* work, int64_t new_size, bool sync);
// The copy-back has ended: the hash made meanwhile written.
void original_rewritten();
// The end of the run: its folder let go, and a message naming the files
// whose undo it does not cover, if any.
void end_undo_run();

// When the program ends: the journal's thread ended.
void stop_undo_journal();

// Whether a directory entry is the journal's folder.
bool is_journal_folder(const dos::ffblk& entry);

// What the journal did that the user should know (runs dropped, files not
// covered), one line each, for standard error when the program ends.
void print_undo_notes(std::FILE* to);

}  // namespace dalk
