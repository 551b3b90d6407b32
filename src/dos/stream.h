// The buffered stream behind dos::Stream, for the file services that open
// one and for tests that need a stream over a descriptor of their own.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>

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
    // stream's end is cut away when it is closed. Such a stream writes at
    // its own position (pwrite), whatever the descriptor's offset.
    bool over = false;
    // The descriptor was opened for appending (a rewrite): every write goes
    // to the file's end already, fempty has nothing to switch.
    bool appends = false;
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

// An over stream (Mode::over) of a file that holds size bytes as it
// starts (-1: not known): its close cuts the file only where it held more
// than the stream wrote, and stores the file's size after it in *ended
// (-1 when the close failed).
void track_over(Stream* s, int64_t size, int64_t* ended);

// The descriptor a stream reads or writes through (-1 for none), for the
// file services that act on the file itself.
int stream_fd(const Stream* s);

// The size of a read stream's buffer, and of each of its reads.
constexpr size_t STREAM_BUFFER = 1 << 16;

// A stream of a file read ahead whose records were counted, and what
// record processing kept of them (frecords, fkept, which stay the caller's
// until the stream is closed): nothing is read, and it holds no
// descriptor.
Stream* make_counted_stream(const Mode& mode, const struct stat& st, long records, std::span<const char> kept);
// A read stream over the bytes [from, to) of the file open on fd (of
// status st), read at their own offsets: streams over other parts of the
// file may share the descriptor, on other threads. It must not be sought.
Stream* make_part_stream(int fd, const Mode& mode, const struct stat& st, off_t from, off_t to);
// Whether a text stream's text ended at a Ctrl-Z: the stream has read up
// to the first one it holds.
bool fmet_ctrl_z(const Stream* s);
// Whether a read stream has read nothing yet (and is no counted one).
bool fat_start(const Stream* s);
// A read stream's mode.
const Mode& stream_mode(const Stream* s);
// Whether text reading dropped a CR that no LF follows (ftext_dropped);
// fmark_lone_cr tells a stream that the text before it held one.
bool flone_cr(const Stream* s);
void fmark_lone_cr(Stream* s);
// Takes the descriptor away from a stream, which its close then leaves
// open.
int fdetach(Stream* s);
// Makes every read of the stream from now on fail (ECANCELED) once
// cancelled is true: a file read on another thread that nobody waits for
// any more is given up at its next buffer.
void fcancel_when(Stream* s, const std::atomic<bool>* cancelled);

// The current entry of the search in blk as a stream read ahead for it
// (dos/read_ahead.h): the very file found, and with still_named while it
// still bears its DOS name. Null when it was not read ahead, or its
// opening failed or found another file: the caller then opens it itself.
Stream* take_read_ahead(ffblk* blk, const Mode& mode, bool still_named);

// The stamp of a file of that status.
FileStamp stamp_of(const struct stat& st);

}  // namespace dos::detail
