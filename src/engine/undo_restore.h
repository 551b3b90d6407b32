// Putting a Replace run's files back from the undo journal (`dalk --undo`),
// and the journal's runs as `dalk --runs` lists them.
//
// A file goes back only while it is exactly as the run left it: the very
// file (its real path, no link followed on the way, its device and inode)
// with the size and the content hash that the run wrote. It is then
// rewritten in place from its kept original as a Replace rewrites a file:
// it keeps its inode, owner, permissions and names, its time stamp tells of
// a new change, the terminating signals are held back until it is whole,
// and it is compared with the original afterwards; a file of 1 MiB and more
// is put on the disk. The index notes the start and the end of each
// rewrite, so an undo that is killed and run again finishes the job: a file
// noted as begun that holds the start of its original is written again, and
// one that holds its original whole is taken as put back. Any other file is
// not touched and is named with the reason. A file with several names is
// put back once. When every file the journal covers is back, the run is
// dropped from the journal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/journal_index.h"

namespace dalk {

struct KeptRun {
    std::string name;
    RunIndex index;
    bool in_use = false;  // a running DALK holds it
};
// The runs the journal keeps, oldest first (none when there is no journal
// yet); false with why when the journal cannot be read.
bool kept_runs(std::vector<KeptRun>& runs, std::string& why);

struct PutBack {
    enum What { RESTORED, ALREADY, REFUSED, FAILED, UNCOVERED } what;
    std::string real;  // the file's real path
    std::string why;   // for REFUSED, FAILED and UNCOVERED
};

struct UndoEnd {
    std::string run;      // the run undone
    std::string problem;  // why it was not undertaken ("" when it was)
    long restored = 0, already = 0, refused = 0, failed = 0, uncovered = 0;
    bool stopped = false;  // a stop signal ended it before its last file
    bool dropped = false;  // every file back: the run left the journal
};

// Undoes the run of that name ("" for the latest); each file's outcome is
// told as it is known.
UndoEnd undo_run(const std::string& name, const std::function<void(const PutBack&)>& tell);

}  // namespace dalk
