// Folders and files of the user's own, kept outside every searched tree
// (the undo journal). Each is held by its descriptor; every name below the
// first folder is resolved relative to a held folder, one component at a
// time and never through a symbolic link; every folder and file must belong
// to the user, folders are readable by the user alone (0700) and files are
// created exclusively (0600). So nobody else can plant an entry there or
// redirect a name, and what is read back is what was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace dos {

// The user's folder for state that lasts between runs: $XDG_STATE_HOME when
// it is an absolute path, else .local/state in the home folder ($HOME, or
// the user's entry in the system's users). False when there is no home.
bool user_state_path(std::string& path);

class OwnDir {
public:
    OwnDir() = default;
    ~OwnDir() { close(); }
    OwnDir(const OwnDir&) = delete;
    OwnDir& operator=(const OwnDir&) = delete;

    // The folder at an absolute host path, with make made with its
    // missing parents (0700). Its last component must be a folder of the
    // user's own, not a link; one that others may write is made private
    // (0700). 0, or -1 with errno set (ENOENT, EPERM: another user's
    // folder, ENOTDIR: no folder).
    int open_path(const std::string& path, bool make);
    // The sub-folder of that name (one component) in parent, checked the
    // same way; with create it is made first (0700), and EEXIST tells that
    // the name is taken.
    int open_sub(const OwnDir& parent, const std::string& name, bool create);
    bool held() const { return fd_ >= 0; }
    uint64_t dev() const { return dev_; }
    uint64_t ino() const { return ino_; }

    // The names of its entries, sorted, without "." and "..".
    std::vector<std::string> names() const;
    // The bytes that its regular files hold together.
    int64_t file_bytes() const;
    // Removes the file of that name: 0, or -1 with errno set.
    int remove(const std::string& name);
    // Gives the sub-folder (or file) from the name to, in one step, never
    // over an entry: 0, or -1 with errno set (EEXIST when to is taken).
    int rename(const std::string& from, const std::string& to);
    // Removes the sub-folder of that name and the files in it (no deeper
    // folders): 0, or -1 with errno set.
    int remove_sub(const std::string& name);
    // Puts the names of its entries on the disk (fsync): 0, or -1.
    int sync();
    void close();

private:
    friend class OwnFile;
    int take(int fd, bool make_private);
    int fd_ = -1;
    uint64_t dev_ = 0, ino_ = 0;
};

class OwnFile {
public:
    OwnFile() = default;
    ~OwnFile() { close(); }
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    // A new file of that name in dir: exclusively, 0600, for reading and
    // writing. 0, or -1 with errno set (EEXIST when the name is taken).
    int create(const OwnDir& dir, const std::string& name);
    // An existing regular file of the user's own in dir, never a link:
    // for reading, and with write for appending too. 0, or -1 with errno.
    int open(const OwnDir& dir, const std::string& name, bool write);
    // Locks it without waiting (flock): 0, or -1 with EWOULDBLOCK when
    // another process holds it. The lock goes with the process.
    int lock();
    bool held() const { return fd_ >= 0; }
    int64_t size() const;

    // Appends n bytes in one write: 0, or -1 with the file cut back to
    // where it ended. With take_ahead, space for the appends to come is
    // taken ahead, as append_copy takes it.
    int append(const char* bytes, size_t n, bool take_ahead = false);
    // Appends the first n bytes of the file of s (a file opened for
    // reading, or for rewriting and not yet written), each block of them
    // also handed to seen in their order: to an empty file as a reflink
    // clone where the file system can make one (btrfs, XFS), else copied
    // through the program, past the page cache where the file system
    // allows it. 0, or -1 with errno set and the file cut back to where it
    // ended (ENOSPC on a full disk; EIO when the file of s is shorter).
    // Space for the appends to come is taken ahead, 16 MiB at a time, as
    // the file system writes into space it has given faster: cut gives it
    // back.
    using Seen = std::function<void(const char* bytes, size_t n)>;
    int append_copy(Stream* s, uint64_t n, const Seen& seen);
    // Cuts it back to size bytes (an append taken back, or the space taken
    // ahead given back): 0, or -1.
    int cut(int64_t size);
    // Up to n bytes from offset at: how many (less only at the end), or -1.
    long read_at(char* buf, size_t n, uint64_t at) const;
    // The whole file (at most max bytes).
    std::string content(size_t max) const;
    // A stream reading it from its start (binary); the file stays held.
    Stream* reader() const;
    // Puts its content on the disk (fdatasync): 0, or -1.
    int sync_data();
    void close();

private:
    void reserve_for(int64_t at, uint64_t n);
    int fd_ = -1;
    // Where it ends: known once asked, and kept up to date by the appends
    // (a file of the journal has one writer, which holds its lock).
    mutable int64_t end_ = -1;
    int64_t reserved_ = 0;  // the space taken ahead for appends, past end_
};

}  // namespace dos
