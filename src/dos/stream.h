// The buffered stream behind dos::Stream, for the file services that open
// one and for tests that need a stream over a descriptor of their own.
#pragma once

#include <sys/stat.h>

#include "dos/dos.h"

namespace dos::detail {

// An fopen mode: "r", "w" or "a", then 't' (text, the default), 'b'
// (binary) or 'x' (with "w": a private file created exclusively).
struct Mode {
    bool write = false;
    bool append = false;
    bool exclusive = false;
    bool text = true;
    // Writing over a file's old content from its start: what lies past the
    // stream's end is cut away when it is closed.
    bool over = false;
};
bool parse_mode(const char* mode, Mode& out);

// A stream over fd, which it takes over; st is the file's status.
Stream* make_stream(int fd, const Mode& mode, const struct stat& st);
// The same for writing, in a buffer of size bytes (64 KiB or more) that
// the caller lends it: what it writes goes out only when the buffer is
// full and at the close. The close sets held to the number of bytes
// written when the buffer still holds every one of them from the stream's
// start (nothing went out before), else to SIZE_MAX.
Stream* make_stream(int fd, const Mode& mode, const struct stat& st, char* buffer, size_t size, size_t* held);

// The descriptor a stream reads or writes through (-1 for none), for the
// file services that act on the file itself.
int stream_fd(const Stream* s);

// The stamp of a file of that status.
FileStamp stamp_of(const struct stat& st);

}  // namespace dos::detail
