// A private file that the program holds by its open descriptor from its
// creation until it is done with it, so that whatever happens to its name
// meanwhile (removed, replaced, swapped for a link by someone who can write
// the directory) the program reads back exactly what it wrote. It is
// locked (flock) for as long as it is held: another process that holds its
// own files this way never removes, empties or uses it, and a file of that
// name whose lock can be taken belongs to nobody alive (a lock goes with
// the process, also when it is killed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dos/dos.h"

namespace dos {

class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile() { let_go(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Creates the file that is to bear name, a DOS name in the current
    // directory, under its own 8.3 form, in two steps, so that it can be
    // written before anyone can find it: make makes it exclusively, never
    // through a link, readable and writable by the user alone, locked, and
    // without a name (where the file system cannot, it is created under its
    // name at once); give_name links it under that name, never replacing an
    // entry. Each: 0, or -1 with errno set (EEXIST when the name is taken).
    int make(const char* name);
    int give_name();
    // Takes over a file of that DOS name in the current directory that
    // nobody holds: a regular file of the user running the program, never
    // reached through a link, opened for reading and locked. 0, or -1 with
    // errno set: ENOENT when there is none, EWOULDBLOCK when a running
    // program holds it (or swaps it for another meanwhile), EPERM when the
    // entry (whatever it is) belongs to another user, EACCES when it is the
    // user's but no regular file. Nothing but a regular file is opened.
    int take_over(const char* name);

    bool held() const { return fd_ >= 0; }
    // Whether the name still leads to this very file.
    bool named() const;
    // The name it bears in the current directory (its 8.3 form).
    const char* name() const { return name_.c_str(); }
    // Which host file it is.
    uint64_t dev() const { return dev_; }
    uint64_t ino() const { return ino_; }

    // A stream over the same open file: "w" (text) or "wb" writing over its
    // content from the start, the file ending where the stream ended once
    // it is closed; "rb" reading from the start. Closing the stream leaves
    // the file held; one stream at a time.
    Stream* stream(const char* mode);
    // Lends the file's write streams a buffer of size bytes (64 KiB or
    // more): the content of a stream that fits there is written out at its
    // close only, and stays there.
    void write_through(char* buffer, size_t size) {
        lent_ = buffer;
        lent_size_ = size;
    }
    // The bytes that the last write stream wrote from the start, when they
    // all stay in the lent buffer since its close; -1 otherwise.
    long in_buffer() const { return held_ == SIZE_MAX ? -1 : long(held_); }
    // Puts text at the start of the file, over what it held there: 0, or
    // -1.
    int write_start(const char* text, size_t n);
    // Reads up to n bytes from the start of the file: how many (less only
    // at its end), or -1.
    long read_start(char* buf, size_t n) const;
    // The file's whole content as text (at most max bytes).
    std::string content(size_t max) const;
    // Puts its content and size on the disk (fdatasync), and with the
    // directory its name (fsync of the directory): 0, or -1.
    int sync(bool with_name);

    // Gives the file the further name to (a DOS name in the same
    // directory), never replacing an entry, and takes the old name away
    // when it still leads to this file. Where no link can be made (the file
    // lost its name), its content is copied to a new file of that name.
    // 0, or -1 with errno set (EEXIST when the name is taken).
    int move_to(const char* to);
    // Removes the name when it still leads to this file, then lets go.
    void remove();
    // Closes the file (the lock goes with it); the name stays.
    void let_go();

private:
    int fd_ = -1;
    int dir_fd_ = -1;      // the directory that holds the name
    std::string dir_;      // its host path
    std::string name_;     // the real name in it
    uint64_t dev_ = 0, ino_ = 0;
    // Its size as this program left it (-1: not known, or a write stream
    // is open on it).
    int64_t size_ = -1;
    bool unnamed_ = false;  // made, not named yet
    char* lent_ = nullptr;
    size_t lent_size_ = 0;
    size_t held_ = SIZE_MAX;
};

// Whether the current entry of the search in blk is a regular file that a
// running program holds as a HeldFile is held (this program included): a
// look at its lock, for entries whose names such files bear. False when it
// cannot be told (no regular file, not readable).
bool held_by_a_program(const ffblk* blk);

}  // namespace dos
