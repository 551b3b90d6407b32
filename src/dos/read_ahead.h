// Files read ahead of the walk on other threads. While one thread (the
// walk's) processes the files in their order, worker threads list the
// directories it is about to enter and open and read the files it is about
// to reach, in the same order, through the directories' handles: when the
// walk opens one with fopen_found its first bytes are in memory already,
// and the opening costs the walk a look-up.
//
// Nothing a worker does is visible: it only lists, opens and reads. The
// walk's thread still checks, as fopen_found always does, that the file
// opened is the very file found (device and inode) and, for a file to be
// rewritten, that the entry still bears its DOS name; a file read ahead
// that fails either check, or whose opening failed, is opened again by the
// walk's thread as it always was, so every failure is reported as before.
// The stream's stamp is the file's as the worker opened it, so a file
// changed between its reading and its copy-back is refused. The walk reads
// each directory itself as ever; the workers' listings only tell them
// what to read.
//
// Reads in flight are held to a budget of memory and of open files; of a
// file its first MAX_AHEAD_BYTES at most are read ahead, the rest by the
// stream as ever. A file the walk reaches before any worker has begun it
// the walk opens itself; one a worker is reading it waits for. Files the
// walk goes past, or never reaches (a stopped run), are dropped: closed
// and freed.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "dos/dos.h"

namespace dos {

// The most that is read ahead of one file, and of all files in flight.
constexpr size_t MAX_AHEAD_BYTES = size_t(1) << 20;
constexpr size_t AHEAD_BUDGET = size_t(64) << 20;
// The most files read ahead and not yet taken (each holds a descriptor).
constexpr size_t MAX_AHEAD_FILES = 256;

// A file read ahead whole, given as a stream (in the mode fopen_found is
// asked for): its number of records when record processing can take its
// result without reading it again, what it keeps of it left in kept (an
// empty vector to fill, whose bytes the read ahead only holds and hands
// over); else -1. Run on the workers: it may only read what does not
// change during a run.
using RecordCount = std::function<long(Stream* in, std::vector<char>& kept)>;

// Whether the walk takes an entry: a file it processes, a sub-directory
// it enters (asked on the workers: it may only read what a run does not
// change).
using Wanted = bool (*)(const char* dos_name, const char* real_name, bool directory);

// Starts that many worker threads (none for 0), until read_ahead_end,
// which drops every file not taken and ends them. wanted tells which
// entries the walk takes; subdirs whether it enters sub-directories;
// count, when given, is asked of every file read whole, in binary mode
// when binary.
void read_ahead_begin(unsigned workers, Wanted wanted, bool subdirs, RecordCount count,
                      bool binary);
void read_ahead_end();
// Whether files are being read ahead.
bool reading_ahead();

// The walk has started the search in blk, of the sub-directory that is the
// current entry of the search in parent (null for the directory it starts
// in): its regular files that wanted accepts and its sub-directories, from
// the current entry on, hidden ones never, are read ahead unless they are
// already.
void read_ahead_level(const ffblk* parent, const ffblk* blk);

// The number of records of a file read ahead, when count took it (its
// stream then holds nothing to read); -1 when not known. What count kept
// of it, until the stream is closed.
long frecords(const Stream* s);
std::span<const char> fkept(const Stream* s);

// The number of threads a process may run on at once (its CPU affinity),
// at least 1.
unsigned usable_cores();

}  // namespace dos
