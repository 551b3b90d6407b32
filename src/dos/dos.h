// The DOS file services that the program uses, over the host's file system:
// one drive C: whose root is "/", 8.3 upper-case names (with stable aliases
// for names that are not valid 8.3 names), DOS attribute bits, backslash
// paths and text-mode streams.
//
// A path: an optional drive "C:" (any other letter is a drive that does not
// exist: ENOENT), then components separated by backslashes (or slashes),
// rooted with a leading backslash, else relative to the current directory.
// Each component is a DOS name, in either case, trailing blanks ignored;
// "." and ".." work. Symbolic links are never entered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dos {

// Attribute bits of a directory entry.
constexpr uint8_t FA_RDONLY = 0x01;
constexpr uint8_t FA_HIDDEN = 0x02;
constexpr uint8_t FA_SYSTEM = 0x04;
constexpr uint8_t FA_LABEL = 0x08;
constexpr uint8_t FA_DIREC = 0x10;
constexpr uint8_t FA_ARCH = 0x20;

struct Search;  // the state of one directory search (platform-internal)

// The directory search record.
struct ffblk {
    char ff_reserved[21];
    uint8_t ff_attrib;
    uint16_t ff_ftime;
    uint16_t ff_fdate;
    int32_t ff_fsize;
    char ff_name[13];
    // Host identity of the current entry, so that a caller can recognise a
    // file it has open (device and inode).
    uint64_t ff_dev;
    uint64_t ff_ino;
    // The search in progress (kept between findfirst and findnext).
    std::shared_ptr<Search> ff_search;
};

// Starts a search of the entries matching pattern (a DOS path whose last
// component may hold '*' and '?', matched by the DOS 8+3 rule against the
// DOS names); fills blk with the first. Returns 0, or -1 with errno set
// (ENOENT for a missing path or no matching entry, EACCES for a directory
// that cannot be read). Normal files (at most read-only and archive) are
// always returned; hidden, system and directory entries only when attrib
// holds their bit, so with 0x10 directories come besides normal files.
// Every directory but the root starts with "." and ".."; the other entries
// follow in the order of their DOS names.
int findfirst(const char* pattern, ffblk* blk, int attrib);
// The next entry of the same search: 0, or -1 (ENOENT) when there is none.
int findnext(ffblk* blk);

// Splits a path into drive (3 bytes), directory (66), name (9) and
// extension with its dot (5). A part that is absent is stored as an empty
// text; nothing after its terminator is written.
void fnsplit(const char* path, char* drive, char* dir, char* name, char* ext);

// A stream: text mode ("r", "w", "at") drops CRs and stops at the first
// Ctrl-Z on reading and turns LF into CR-LF on writing; binary mode ("rb")
// reads the bytes as they are.
struct Stream;

// Opens a regular file by its DOS path; null with errno set on failure.
//   "r", "rb"  read (text, binary).
//   "w"        write: an existing file is emptied in place, a missing one is
//              created (mode 0666 less the umask) under its 8.3 name.
//   "at"       append: every write goes to the end; created when missing.
//   "wx"       the work file: a left-over regular file of that name is
//              removed, then the file is created exclusively, readable and
//              writable by the user alone (0600); anything else standing
//              under the name (a symbolic link, a directory, a read-only
//              file) makes it fail.
// Never follows a symbolic link, never opens a FIFO or a device (EACCES),
// never opens a file for writing that has no write permission bit (EACCES),
// as DOS refuses to write a read-only file, even when run by root.
Stream* fopen(const char* name, const char* mode);
// At most limit - 1 characters, up to and including an LF; null when
// nothing was read (end of file or a read error: see ferror).
char* fgets(char* buf, int limit, Stream* s);
// The same read, returning the number of characters stored (a NUL byte read
// from the file counts like any other), 0 when nothing was read.
int fgets_len(char* buf, int limit, Stream* s);
// The same read without a copy where a text stream's rules leave a line as
// it is: *text then points at the record in the stream's own buffer (not
// terminated, valid until the stream's next read or close), else at buf,
// filled as fgets_len fills it. The number of characters, 0 when nothing
// was read.
int fgets_view(const char** text, char* buf, int limit, Stream* s);
// A search that a text stream runs over its buffer ahead of the reads, so
// that a line read in place is known to hold no occurrence without being
// looked at: find gives the first occurrence lying whole in [from, end), or
// null. Only for a search string without CR and LF, whose occurrences are
// the same in the file's bytes as in its records.
using Finder = const char* (*)(const char* from, const char* end, const void* context);
void search_ahead(Stream* s, Finder find, const void* context);
// Whether the record that fgets_view gave last may hold an occurrence:
// false only for a record read in place in which the search ahead found
// none.
bool may_hold(const Stream* s);
// Up to count items of size bytes (text mode rules apply as for fgets);
// the number of whole items read.
size_t fread(void* buf, size_t size, size_t count, Stream* s);
// 0 on success, EOF (-1) when the write failed. Writes are buffered: a
// failure can show on a later write or on fclose. After one failure every
// write fails.
int fputs(const char* text, Stream* s);
// Writes exactly n bytes of text (LF written as CR-LF in text mode): 0 or
// EOF.
int fwrite_text(const char* text, size_t n, Stream* s);
// The number of characters formatted, or EOF.
int fprintf(Stream* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Closes: 0, or EOF when any write to the stream failed (flushing what was
// still buffered included), so that no failed write passes for success.
int fclose(Stream* s);
// Non-zero after a read or write error on the stream.
int ferror(Stream* s);
// Byte position in the file (meant for binary streams); fseek goes to an
// absolute position: 0, or -1.
int fseek(Stream* s, long offset);
long ftell(Stream* s);

// Deletes a file: 0, or -1 with errno set (ENOENT, EACCES for a directory
// or a read-only file).
int unlink(const char* name);
// Gives an entry a new name (any directory of drive C:); fails with EACCES
// when the new name already exists: nothing is ever replaced.
int rename(const char* from, const char* to);

// Whether the stream and the current entry of blk are the same host file.
bool same_file(const Stream* s, const ffblk* blk);

// A file as a stream found it when it was opened: which host file (device
// and inode), its size and the time it was last modified.
struct FileStamp {
    uint64_t dev = 0, ino = 0;
    int64_t size = 0, mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp fstamp(const Stream* s);
// Opens a file that was read for rewriting in place ("w" or "wb"), only
// when name still leads to the very file that stamp describes and that file
// has not changed since. The file is not emptied yet (fempty does that) and
// can be read back (fcompare). Otherwise null with errno set, and nothing
// created: ENOENT when nothing is there, EBUSY when another file or a
// changed one is, EACCES as for "w".
Stream* frewrite(const char* name, const char* mode, const FileStamp& stamp);
// Empties a stream's file, to be written from its start: 0, or -1.
int fempty(Stream* s);
// Writes out what the stream buffers and puts the file's content on the
// disk (fdatasync): 0, or -1.
int fsync_data(Stream* s);
// Whether the files of two streams hold the same bytes, whatever the
// streams have read (what a write stream buffers is written out first): 0
// the same, 1 different, -1 when one cannot be read.
int fcompare(Stream* a, Stream* b);
// The host path of a stream's file as the system knows it now ("?" when it
// cannot tell), at most size - 1 characters.
void fhost_path(const Stream* s, char* buf, size_t size);

// Opens a file handle for reading (mode 1) and closes it: 0 on success,
// else an error number (errno is set too).
int _dos_open(const char* path, unsigned mode, int* handle);
int _dos_close(int handle);

// The running program's own full path in DOS form ("C:\...\DALK"), copied
// into buf (at most size - 1 characters); false when it cannot be found.
bool own_path(char* buf, size_t size);

}  // namespace dos
