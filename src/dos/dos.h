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

// Not an attribute: asks a search to leave the status of a regular file or
// a directory to its opening or its entering. Such an entry's name and
// attributes are as ever, but for the read-only bit; its ff_dev and ff_ino
// are the ones its directory lists; its time, date, size and number of
// names read 0, until fopen_found opens it and fills them in from the
// status it takes. fopen_found, frewrite_found and findfirst_in still take
// only the very file or directory that the directory lists under the name
// (or one mounted over it). For a walk that reads an entry's name and kind
// before it opens or enters it, and nothing else: it saves a look at each.
constexpr int FIND_STATUS_AT_OPEN = 0x100;

struct Search;  // the state of one directory search (internal to dos)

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
    uint64_t ff_nlink;  // its number of names (hard links)
    // The search in progress (kept between findfirst and findnext).
    std::shared_ptr<Search> ff_search;
};

// Starts a search of the entries matching pattern (a DOS path whose last
// component may hold '*' and '?', matched by the DOS 8+3 rule against the
// DOS names); fills blk with the first. Returns 0, or -1 with errno set
// (ENOENT for a missing path or no matching entry, EACCES for a directory
// that cannot be read or searched). Normal files (at most read-only and archive) are
// always returned; hidden, system and directory entries only when attrib
// holds their bit, so with 0x10 directories come besides normal files.
// Every directory but the root starts with "." and ".."; the other entries
// follow in the order of their DOS names.
int findfirst(const char* pattern, ffblk* blk, int attrib);
// The next entry of the same search: 0, or -1 (ENOENT) when there is none.
int findnext(ffblk* blk);
// Whether the directory that the search in blk reads lies on one of the
// kernel's pseudo file systems (/proc, /sys, cgroups, debugfs and the like),
// whose entries are the kernel's settings and state, not files.
bool on_pseudo_fs(const ffblk* blk);
// Starts a search, as findfirst does, of the sub-directory that is the
// current entry of the search in parent, for the entries whose names match
// names ("*.*"), "." and ".." left out (a walk enters the sub-directories
// it finds, never those). The sub-directory is reached through the
// directory handle that the parent's search holds and the entry's real
// name, so no path is resolved again: neither the depth of the tree nor
// the host's limit on the length of a path matters. Only the very directory found is searched,
// and only while its DOS name still stands for it; else -1 with ENOENT, as
// for a directory without entries. A directory that cannot be read or
// searched gives EACCES, and any other failure its own errno.
int findfirst_in(const ffblk* parent, const char* names, ffblk* blk, int attrib);
// The host's own name of the entry that the last findfirst or findnext put
// into blk ("." and ".." for those); empty when the search is over.
const char* ff_real(const ffblk* blk);
// Whether that real name matches glob, a shell glob of one name ('*', '?',
// '[...]' and backslash escapes, as fnmatch takes them; case counts, and
// a leading dot needs no match of its own).
bool real_name_matches(const ffblk* blk, const char* glob);
// The same for a real name given.
bool name_fits_glob(const char* real, const char* glob);

// The host path ("/home/me/notes.txt") that a DOS path names, copied into
// buf (at most size - 1 characters): the directory that holds its last
// component, and that component's real name when it has one (a path
// ending in a separator, ".", ".." or a drive names the directory itself).
// False with errno set (ENOENT) when the path leads nowhere.
bool real_path(const char* path, char* buf, size_t size);

// Splits a path into drive (3 bytes), directory (66), name (9) and
// extension with its dot (5). A part that is absent is stored as an empty
// text; nothing after its terminator is written.
void fnsplit(const char* path, char* drive, char* dir, char* name, char* ext);

// The DOS wildcard rule, on names and patterns laid out as 8 name and 3
// extension positions padded with blanks. In a pattern, the first '*' of a
// part makes its position and the rest of the part '?' (widen_star, over
// one part of that many positions); a '?' accepts any character at its
// position, the blank padding included, and every other character only
// itself (fits_pattern, over that many positions).
void widen_star(char* part, int positions);
bool fits_pattern(const char* pattern, const char* name, int positions);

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
// The bytes that a read stream holds in its buffer and has not yet given,
// as they stand in the file (CRs and all), up to the end of the text (in
// text mode its first Ctrl-Z); the buffer is filled first when it holds
// none. at is the file position of begin. Empty at the end of the text or
// of the file and after a read error. Valid until the stream's next read,
// skip, seek or close; a caller that keeps them asks current() instead of
// calling fpeek again.
struct Buffered {
    char* begin;
    char* end;
    long at;
    // The stream's count of moves (each read, skip, seek and filling of its
    // buffer adds one), and what it was when begin was the stream's next
    // byte.
    const unsigned long* moves;
    unsigned long seen;

    // Whether these are still bytes that the stream holds and has not
    // given: nothing but fskip through this view has moved the stream since
    // fpeek gave it. A look at the stream's count, no call; valid until the
    // stream is closed.
    bool current() const { return begin != end && *moves == seen; }
};
Buffered fpeek(Stream* s);
// Takes the first n bytes of what fpeek gave (n at most its length) as
// read. The caller may have changed them in place: they are never read
// again (a seek reads the file anew).
void fskip(Stream* s, size_t n);
// The same through a view that the caller keeps: the view is moved past
// the bytes taken and stays current.
inline void fskip(Stream* s, Buffered& b, size_t n) {
    fskip(s, n);
    b.begin += n;
    b.at += long(n);
    ++b.seen;
}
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
// The same for a line: n bytes of which none but the last may be an LF,
// written without looking for others.
int fwrite_line(const char* text, size_t n, Stream* s);
// Writes n bytes as they are in either mode: text that text_written has
// made what a text stream writes. 0 or EOF.
int fwrite_bytes(const char* bytes, size_t n, Stream* s);
// What a text stream writes for n bytes of text (each LF as CR-LF), stored
// from out, which has room for twice as many; the end of what was stored.
char* text_written(const char* text, size_t n, char* out);
// The number of characters formatted, or EOF.
int fprintf(Stream* s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Closes: 0, or EOF when any write to the stream failed (flushing what was
// still buffered included), so that no failed write passes for success.
int fclose(Stream* s);
// Non-zero after a read or write error on the stream.
int ferror(Stream* s);
// What the text mode has dropped of a read stream's file so far besides
// the CR of each CR-LF pair: TEXT_LONE_CR, a CR that no LF follows; once
// the text has ended at a Ctrl-Z, TEXT_AFTER_CTRL_Z, a byte after it other
// than Ctrl-Z (the bytes after it are looked at then, up to the first that
// is not one). 0 when nothing else was dropped, and for a binary stream;
// -1 when the bytes after the Ctrl-Z cannot be read. A file read to its
// end without either is written back whole by its records.
constexpr int TEXT_LONE_CR = 1;
constexpr int TEXT_AFTER_CTRL_Z = 2;
int ftext_dropped(Stream* s);
// Up to n bytes of a stream's file from offset, as the file holds them (no
// text mode), whatever the stream has read or buffered: its position
// stays. A stream of frewrite reads its file as it stands, without what it
// buffers; one that only writes cannot read (-1). The number read (less
// only at the file's end), or -1.
long fpread(Stream* s, char* buf, size_t n, long offset);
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

// A binary read stream over the same open file as s (its own descriptor),
// for reading it with fpread while s goes on or is closed, by any thread
// (it has no buffer: fpread is all it is for); null with errno set.
Stream* fdup_reader(const Stream* s);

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
// Opens the current entry of the search in blk, a file, as fopen opens a
// file for reading ("r", "rb"): through the directory handle the search
// holds and the entry's real name, only when the file opened is the very
// file found (device and inode) and, with still_named (a file that is to
// be rewritten), while the entry still bears its DOS name (a look at the
// directory); else null with errno set (ENOENT when another file stands
// there now). Without still_named the file is the one the search listed
// under that name, though a name added beside it may since have moved it.
// An entry whose status was left to its opening (FIND_STATUS_AT_OPEN) has
// its record completed from the file opened.
Stream* fopen_found(ffblk* blk, const char* mode, bool still_named);
// frewrite of the current entry of the search in blk, reached the same way
// (not emptied yet either).
Stream* frewrite_found(const ffblk* blk, const char* mode, const FileStamp& stamp);

// Opens a file that was read for rewriting in place ("w" or "wb"), only
// when name still leads to the very file that stamp describes and that file
// has not changed since. The file is not emptied yet (fempty does that) and
// can be read back (fcompare). Otherwise null with errno set, and nothing
// created: ENOENT when nothing is there, EBUSY when another file or a
// changed one is, EACCES as for "w".
Stream* frewrite(const char* name, const char* mode, const FileStamp& stamp);
// Opens for rewriting in place ("wb"), as frewrite does, the file at an
// absolute host path, only when it is the file of that device and inode:
// no symbolic link followed anywhere in the path, a regular file with a
// write permission bit; its size and time may be anything. Not emptied
// yet, and readable (fpread). Otherwise null with errno set: ENOENT when
// nothing is there, EBUSY when another file is, EACCES as for "w".
Stream* frewrite_host(const char* path, uint64_t dev, uint64_t ino);
// A binary write stream to a host path, created (0666 less the umask) or
// emptied, never through a symbolic link as its last component; "-" is
// standard output. Null with errno set.
Stream* fcreate_host(const char* path);
// Empties a stream's file, to be written from its start, only while it is
// as it was when the stream was opened (what another program wrote to it
// since is never thrown away): 0, or -1 with errno set (EBUSY when it has
// changed) and the file as it was. From then on every write goes to the
// file's end, so that what another program appends meanwhile is never
// written over (a comparison then finds it).
int fempty(Stream* s);
// Writes out what the stream buffers and puts the file's content on the
// disk (fdatasync): 0, or -1.
int fsync_data(Stream* s);
// A write stream whose content will be put on the disk (fsync_data) once
// it has written from bytes or more: from then on each block it writes is
// handed to the disk at once (sync_file_range), so that the disk writes
// while the program goes on and the fsync_data waits for little.
void fwrite_behind(Stream* s, int64_t from);
// Moves up to n of the bytes that follow in from (read in binary) to to
// (written in binary), through from's buffer: how many (fewer only at
// from's end), 0 at its end, -1 when reading or writing failed (ferror of
// each tells which).
long fcopy(Stream* from, Stream* to, size_t n);
// Whether the files of two streams hold the same bytes, whatever the
// streams have read (what a write stream buffers is written out first): 0
// the same, 1 different, -1 when one cannot be read.
int fcompare(Stream* a, Stream* b);
// Whether a stream's file holds exactly the n bytes given (what it buffers
// is written out first): 0 the same, 1 different, -1 when it cannot be
// read.
int fcompare_bytes(Stream* s, const char* bytes, size_t n);
// The host path of the current entry of the search in blk: its
// directory's path as the system told it at the search's first asking
// ("?" when it cannot tell), then the entry's real name; at most size - 1
// characters.
void found_host_path(const ffblk* blk, char* buf, size_t size);

// Opens a file handle for reading (mode 1) and closes it: 0 on success,
// else an error number (errno is set too).
int _dos_open(const char* path, unsigned mode, int* handle);
int _dos_close(int handle);

// The running program's own full path in DOS form ("C:\...\DALK"), copied
// into buf (at most size - 1 characters); false when it cannot be found.
bool own_path(char* buf, size_t size);

}  // namespace dos
