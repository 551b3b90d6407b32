// Host directories read into tables of DOS names, and a small cache of them,
// so that resolving many names in one directory reads it once.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

#include "dos/grown_array.h"
#include "dos/names.h"

namespace dos::detail {

struct Table {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    // The directory was changed in the clock tick in which it was read, so a
    // later change in that tick would leave its time stamps as they are: the
    // table is read again when next used.
    bool racy = false;
    // Sorted by DOS name as read: the first `listed`. Entries this program
    // creates later follow them (or revive a gone entry of the same name).
    GrownArray<DirEntry> entries;
    size_t listed = 0;
    // The real names the directory listed, side by side, each followed by a
    // NUL; they never move once the table is read. Each name added since is
    // kept on its own.
    GrownArray<char> names;
    std::vector<std::unique_ptr<char[]>> added;

    // The index of the entry of that DOS name (upper case, no trailing
    // blanks), gone or not; entries.size() when there is none.
    size_t position(std::string_view dos) const;
    // The live entry of that DOS name.
    const DirEntry* find(std::string_view dos) const;
    // A copy of name kept here, followed by a NUL.
    const char* keep_name(std::string_view name);
};

// The table of the host directory dir (a real path without symbolic links):
// from the cache when the directory's status is unchanged and the table is
// not racy, else read anew. Null with errno set (ENOENT when dir is missing
// or not a directory).
std::shared_ptr<Table> dir_table(const std::string& dir);

// The table of the directory open at fd (read from its start: a
// descriptor that has been read from is rewound first), and whether a table
// still describes the directory open at fd: its status unchanged and the
// table not racy. Neither looks at a path, so neither costs more for a
// deeper directory.
std::shared_ptr<Table> read_dir(int fd, bool rewind);
// Whether a table was read of a directory of that status (as it stands).
bool same_status(const Table& t, const struct stat& st);
bool describes(const Table& t, int fd);
// Keeps a table read through a descriptor in the cache under its host path
// (when that path is short enough to be used), so that the changes this
// program makes there keep it up to date.
void remember(const std::string& dir, std::shared_ptr<Table> table);

// The live entry named dos in dir. Null with errno set (ENOENT when there is
// none).
const DirEntry* find_entry(const std::string& dir, std::string_view dos,
                           std::shared_ptr<Table>& table);

// Changes this program made itself in dir, applied to a cached table so
// that it need not be read again: a file created under its own valid form
// (a name no entry had), an entry removed. When the change could alter
// other entries' aliases the table is dropped instead.
void note_created(const std::string& dir, std::string_view real, const DosName& form);
void note_removed(const std::string& dir, std::string_view dos);
void forget_table(const std::string& dir);

}  // namespace dos::detail
