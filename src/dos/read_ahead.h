// Files prepared ahead of the walk on other threads. While one thread (the
// walk's) processes the files in their order, a lister thread goes through
// the tree in the same order and numbers the files the walk will take;
// worker threads, each with a descriptor table of its own, open, read and
// hand to record processing (RecordCount) each file numbered:
// when the walk opens one with fopen_found, its result is there already,
// and the opening costs the walk nothing more.
//
// Nothing a worker does is visible: it only opens and reads. The
// walk's thread still checks, as fopen_found always does, that the file
// read is the very file found (device and inode) and, for a file to be
// rewritten, that the entry still bears its DOS name; a file that fails
// either check, that a worker could not open or read whole, or that record
// processing must read itself, is opened by the walk's thread as it always
// was, so every failure is reported as before. The stream's stamp is the
// file's as the worker opened it, so a file changed between its reading
// and its copy-back is refused. A directory the lister read serves the
// walk too (its table, while the directory's status is unchanged).
//
// Results in flight have a budget of memory (AHEAD_BUDGET) and of number
// (a ring of jobs); a worker reads a file through a stream of its own, as
// the walk would, so a result holds only what record processing keeps of
// the file, whatever its size. A file the walk reaches before any worker
// has begun it the walk opens itself; one a worker is reading it waits
// for a moment (and then reads itself). Files the walk goes past, or never
// reaches (a stopped run), are dropped.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "dos/dos.h"

namespace dos {

// The most memory that the results in flight hold.
constexpr size_t AHEAD_BUDGET = size_t(64) << 20;

// A file read ahead whole, given as a stream (in the mode fopen_found is
// asked for): its number of records when record processing can take its
// result without reading it again, what it keeps of it left in kept (an
// empty vector to fill, whose bytes the read ahead only holds and hands
// over); FIRST_RECORD_BINARY when its first record fails the binary test
// (the walk then passes it over without reading it); else -1. Run on the
// workers: it may only read what does not change during a run.
// A large file is read in parts (each a stream over whole lines of it),
// each counted alone (part): at_start tells the part that begins the file.
using RecordCount = std::function<long(Stream* in, std::vector<char>& kept, bool at_start, bool part)>;
constexpr long FIRST_RECORD_BINARY = -2;

// Whether the walk takes an entry: a file it processes, a sub-directory
// it enters (asked on the workers: it may only read what a run does not
// change).
using Wanted = bool (*)(const char* dos_name, const char* real_name, bool directory);

// Prepares to start that many worker threads and the lister (none for 0)
// once the walk has started in its first directory, until read_ahead_end,
// which drops every file not taken and ends them. wanted tells which
// entries the walk takes; subdirs whether it enters sub-directories;
// count is asked of every file read whole, in binary mode when binary.
// With lister_shares (for few processors) the lister prepares every other
// file itself and leaves the rest to the walk, and the workers, started
// with the first large file, only read large files in parts
// (fparts_begin).
void read_ahead_begin(unsigned workers, bool lister_shares, Wanted wanted, bool subdirs, RecordCount count,
                      bool binary);
void read_ahead_end();
// Whether files are being read ahead.
bool reading_ahead();

// The walk has started the search in blk, of the sub-directory that is the
// current entry of the search in parent (null for the directory it starts
// in, whose regular files that wanted accepts and sub-directories, hidden
// ones never, are then read ahead, and all under them): the walk's place
// in the tree, by which it takes the files read ahead.
void read_ahead_level(const ffblk* parent, const ffblk* blk);

// A large file that the walk has opened (s, nothing read from it yet),
// read in parts by the walk and the workers, each part the lines that
// begin in some megabytes of it and counted by count as a file is: whether
// it is (only with threads, for a file of 16 MiB and more). The walk then
// takes the parts in their order with fparts_next: 1 with the next one in
// *part (its kept until the next call: record numbers from 1 in the part),
// 0 when it is not ready yet (poll, and ask again), -1 when it cannot be
// taken (count gave -1, or a line too long to find a part's start): the
// parts are then ended, and s stands where the parts taken end, for the
// walk to read the rest itself (-2: it could not be moved there).
// fparts_end ends them before the last (the run stopped).
struct PartRead {
    long records;
    std::span<const char> kept;
    long begin, end;  // where its lines lie in the file
    bool last;        // the file's text ends with it
};
bool fparts_begin(Stream* s);
int fparts_next(Stream* s, PartRead* part);
void fparts_end();

// The number of records of a file read ahead, when count took it (its
// stream then holds nothing to read), or FIRST_RECORD_BINARY; -1 when not
// known. What count kept of it, until the stream is closed.
long frecords(const Stream* s);
std::span<const char> fkept(const Stream* s);

// The number of threads a process may run on at once (its CPU affinity),
// at least 1.
unsigned usable_cores();
// Where a thread may wait for another spinning rather than sleeping: one
// woken on a busy machine waits long for a processor, but on fewer than
// this many the spinning takes the processor from the thread it waits
// for.
constexpr unsigned SPIN_FROM_CORES = 4;
// A moment's pause in a thread that spins while it waits.
void cpu_relax();

}  // namespace dos
