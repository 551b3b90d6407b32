// --diff=FILE: a unified diff of every file as Replace writes it (or, in
// Simulate, as it would), made from the very bytes the copy-back writes and
// the bytes the file holds before, three lines of context, the paths those
// of the real names relative to the starting directory ("--- a/SUB/x.txt",
// quoted as C strings where a name holds a blank, a control byte, a quote,
// a backslash or a byte above 0x7E). Applied with `patch -p1` or `git
// apply` to a copy of the tree as it was, it gives the run's result byte
// for byte: a line whose line end changes (the CR-LF rewrite) is shown as
// removed and added, a last line without its line end is marked "\ No
// newline at end of file".
//
// The lines of the old and the new content are paired in order (a record
// is rewritten as one line, and a text cut at its first Ctrl-Z loses the
// lines after it), so a file of any size is compared in one pass with
// memory for one line of each. Files passed over are named in comment lines
// ("# Passed over (binary): x.bin"); a further name of a file with several
// names, which the run changes with the first, is named the same way and
// its section repeated under that name, as patch writes every name apart.
// Each run writes the file anew; "-" is standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "dos/dos.h"

namespace dalk {

// The bytes of one side of a file's diff: in memory, or in a file read as
// it holds them (its first size bytes).
struct Content {
    const char* bytes = nullptr;
    dos::Stream* file = nullptr;
    uint64_t size = 0;
};

// "" for none, "-" for standard output.
void set_diff_file(const std::string& path);
const std::string& diff_file();

// The start of a run: the diff made anew when one is asked for and the
// action is Simulate or Replace (a message when it cannot be made).
void begin_diff();
// Whether this run writes a diff.
bool diffing();
// A file's section; several_names when the file has further names, whose
// sections repeat it.
void diff_file_section(const Content& before, const Content& after, const std::string& path, bool several_names,
                       uint64_t dev, uint64_t ino);
// The file at path, a further name of the file of that device and inode
// changed earlier in the run.
void diff_other_name(const std::string& path, uint64_t dev, uint64_t ino);
// A comment line: "# Passed over (why): path".
void diff_passed_over(const std::string& path, const char* why);
// When the program ends in the middle of a run: the diff closed, with a
// comment when the rewrite of the file at path (not empty) did not end.
void finish_diff(const std::string& path);
// The end of the run: the diff closed; false when a write to it failed
// (its message shown).
bool end_diff();

// Whether the last run's diff could not be made or written whole.
bool diff_failed();

// Whether a directory entry is the diff being written.
bool is_diff_file(const dos::ffblk& entry);

}  // namespace dalk
