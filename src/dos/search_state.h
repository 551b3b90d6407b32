// The state of a directory search, shared by the search itself and by the
// services that open what it found through the directory's handle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "dos/dir.h"
#include "dos/dos.h"

namespace dos {

namespace detail {

// The indices in a table of the entries a search takes, in its order: the
// first `count` entries themselves when picked is empty (every name of a
// table as read, which needs no list), else those picked.
struct Matching {
    std::vector<uint32_t> picked;
    size_t count = 0;
    size_t size() const { return count; }
    uint32_t operator[](size_t k) const { return picked.empty() ? uint32_t(k) : picked[k]; }
};

}  // namespace detail

struct Search {
    // The directory as it was read: the entries come in its order.
    std::shared_ptr<detail::Table> table;
    // The latest reading of the directory, against which a found entry is
    // checked to still bear its DOS name (the same object as table until
    // the directory changes).
    std::shared_ptr<detail::Table> now;
    // The directory, held open for the whole search: its entries are
    // looked at, opened and entered relative to it, never by a path.
    int dirfd = -1;
    // Its host path, for the cache of tables only (it may be longer than
    // the host would resolve).
    std::string host;
    // Its host path as the system tells it, asked for once a search (empty
    // until then; "?" when it cannot tell).
    std::string told;
    uint8_t attrib = 0;
    // A regular file's status left to its opening, a directory's to its
    // entering (FIND_STATUS_AT_OPEN, where the file system allows), and
    // whether the current entry's record holds only what its directory
    // lists.
    bool files_as_listed = false;
    bool dirs_as_listed = false;
    bool listed_only = false;
    // The type of the file system the directory lies on (0 when unknown).
    unsigned long fs_type = 0;
    // "." and ".." still to come: bit 0 ".", bit 1 "..".
    unsigned dots = 0;
    // The matching entries in DOS name order, and the next one to look at.
    detail::Matching order;
    size_t next = 0;
    // The index in table of the entry last returned; -1 for "." and "..",
    // whose name is then dot.
    int64_t current = -1;
    const char* dot = "";

    ~Search();
};

namespace detail {

// The type of the file system of the directory open at fd (0 when it
// cannot be told), and whether that type lists in a directory the inodes
// that its regular files have, and the devices and inodes that its
// sub-directories have.
unsigned long fs_type(int fd);
bool lists_own_inodes(unsigned long type);
// Whether that type is one of the kernel's pseudo file systems.
bool is_pseudo(unsigned long type);
bool lists_own_directories(unsigned long type);

// The table of the directory open at fd, which its parent lists as the
// device and inode given, as the threads that read ahead listed it
// (dos/read_ahead.h), when it still describes the directory; else null,
// and the caller reads it. One table then serves both.
std::shared_ptr<Table> listed_ahead(int fd, uint64_t dev, uint64_t ino);

// Whether the file open at fd is mounted over the name it was opened by:
// its directory then lists the inode it covers, not its own.
bool mounted(int fd);
// Whether blk's current entry is known only as its directory lists it
// (FIND_STATUS_AT_OPEN), and its status taken now.
bool listed_only(const ffblk* blk);
bool entry_status(const ffblk* blk, struct stat& st);
// Completes such a record with the status of the file it names.
void complete_listed(ffblk* blk, const struct stat& st);

// The search's current entry, unless this program has removed it; null
// with errno ENOENT otherwise.
const DirEntry* found_entry(const ffblk* blk);

// The search's current entry when it still bears its DOS name in its
// directory (read again only when the directory has changed since the last
// look); null with errno ENOENT otherwise.
const DirEntry* still_named(const ffblk* blk);

}  // namespace detail

}  // namespace dos
