// Buffered streams with the DOS text mode: every CR dropped and the first
// Ctrl-Z taken as the end on reading, LF written as CR-LF. Lines are found
// by scanning a large buffer many bytes at a time, never a call per
// character.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <span>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dos/host.h"
#include "dos/read_ahead.h"
#include "dos/search_state.h"
#include "dos/stream.h"

namespace dos {

namespace {
// 64 KiB a read: from files in memory, reads of 128 KiB and more were
// measured several times slower per byte, smaller ones cost more calls.
constexpr size_t buffer_size = detail::STREAM_BUFFER;
constexpr char ctrl_z = 0x1A;

// Buffers of closed streams, kept for the next ones: a run opens a stream
// per file, and this spares the allocator a 64 KiB block each time. One
// pool a thread: the threads that read ahead open streams too.
thread_local std::vector<std::unique_ptr<char[]>> spare_buffers;

std::unique_ptr<char[]> take_buffer() {
    if (spare_buffers.empty()) return std::make_unique_for_overwrite<char[]>(buffer_size);
    auto b = std::move(spare_buffers.back());
    spare_buffers.pop_back();
    return b;
}

void give_back(std::unique_ptr<char[]> b) {
    if (spare_buffers.size() < 4) spare_buffers.push_back(std::move(b));
}
}  // namespace

struct Stream {
    int fd;
    detail::Mode mode;
    FileStamp stamp;  // the file as it was opened
    // The buffer: one of the pool's, or (writing) one the caller lends
    // for the stream's life.
    std::unique_ptr<char[]> pooled;
    char* buf = nullptr;
    size_t cap = buffer_size;  // writing: the buffer's size
    // Writing into a lent buffer: whether any bytes went out before the
    // close, and where the close tells how many bytes the buffer still
    // holds from the stream's start (SIZE_MAX when not all of them).
    bool spilled = false;
    size_t* held = nullptr;
    size_t pos = 0, end = 0;  // reading: the unread bytes buf[pos, end)
    // Reading: each read, skip, seek and filling of the buffer adds one, so
    // that a caller that keeps what fpeek gave can tell whether anything
    // else has moved the stream since (Buffered::current).
    unsigned long moves = 0;
    // Reading: fpeek has shown this filling of the buffer, whose bytes the
    // caller may change in place once it has skipped them.
    bool lent = false;
    off_t buf_offset = 0;     // reading: file position of buf[0]
    size_t used = 0;          // writing: bytes waiting in buf
    // An over stream: where its next bytes go (another write stream: the
    // bytes it wrote, since fempty), the file's size as it began (-1: not
    // known), and where its close tells the size it leaves.
    off_t wpos = 0;
    off_t over_size = -1;
    int64_t* ended = nullptr;
    // Writing: where blocks written begin to be handed to the disk at once
    // (fwrite_behind; -1 never), and how far they were handed.
    off_t behind_from = -1;
    off_t behind_done = 0;
    bool at_ctrl_z = false;   // text reading met Ctrl-Z: nothing more is read
    // Text reading dropped a CR that no LF follows (lone_cr), or one at the
    // buffer's end, which the next refill tells (cr_at_end).
    bool lone_cr = false;
    bool cr_at_end = false;
    // Text reading: the first Ctrl-Z of buf[0, end), found at each refill,
    // where the text stops (end when there is none, and in binary mode).
    size_t ctrl_z_at = 0;
    // Reading a regular file: its size when it was opened, and whether a
    // read stopped short exactly there. The next read would only tell the
    // end of the file, so it is not made (a file that grows while it is
    // read is read as it was when its last part was read).
    off_t size_at_open = -1;
    bool at_end = false;
    // A stream over a part of the file (make_part_stream): it reads at its
    // own position (pread), up to size_at_open, so that streams over other
    // parts may share the descriptor.
    bool part = false;
    bool failed = false;      // a read or a write failed
    // Whether the file is mounted over its name: -1 until asked.
    mutable int mounted = -1;
    std::vector<char> formatted;  // fprintf's text before it is written
    const std::atomic<bool>* cancelled = nullptr;  // reads given up once true
    // Of a file read ahead and counted: its number of records (-1 when not
    // known), and what record processing kept of it.
    long records = -1;
    std::span<const char> kept;
};

namespace detail {

bool parse_mode(const char* mode, Mode& out) {
    out = Mode{};
    if (!mode) return false;
    switch (*mode++) {
    case 'r': break;
    case 'w': out.write = true; break;
    case 'a': out.write = out.append = true; break;
    default: return false;
    }
    for (; *mode; ++mode) {
        if (*mode == 'b') out.text = false;
        else if (*mode == 'x' && out.write && !out.append) out.exclusive = true;
        else if (*mode != 't') return false;
    }
    return true;
}

namespace {
Stream* bare_stream(int fd, const Mode& mode, const struct stat& st) {
    auto* s = new Stream;
    s->fd = fd;
    s->mode = mode;
    s->stamp = stamp_of(st);
    if (S_ISREG(st.st_mode)) s->size_at_open = st.st_size;
    return s;
}
}  // namespace

Stream* make_stream(int fd, const Mode& mode, const struct stat& st) {
    Stream* s = bare_stream(fd, mode, st);
    s->pooled = take_buffer();
    s->buf = s->pooled.get();
    return s;
}

Stream* make_stream(int fd, const Mode& mode, const struct stat& st, char* buffer, size_t size, size_t* held) {
    if (!mode.write || size < buffer_size) return make_stream(fd, mode, st);
    Stream* s = bare_stream(fd, mode, st);
    s->buf = buffer;
    s->cap = size;
    s->held = held;
    *held = SIZE_MAX;
    return s;
}

int stream_fd(const Stream* s) { return s ? s->fd : -1; }

void track_over(Stream* s, int64_t size, int64_t* ended) {
    s->over_size = off_t(size);
    s->ended = ended;
}

Stream* make_counted_stream(const Mode& mode, const struct stat& st, long records, std::span<const char> kept) {
    Stream* s = bare_stream(-1, mode, st);
    s->records = records;
    s->kept = kept;
    s->at_end = true;
    return s;
}

Stream* make_part_stream(int fd, const Mode& mode, const struct stat& st, off_t from, off_t to) {
    Stream* s = make_stream(fd, mode, st);
    s->part = true;
    s->buf_offset = from;
    s->size_at_open = to;
    s->at_end = from >= to;
    return s;
}

bool fat_start(const Stream* s) {
    return s && !s->mode.write && s->fd >= 0 && s->records < 0 && s->moves == 0 && !s->part;
}

const Mode& stream_mode(const Stream* s) { return s->mode; }

bool fmet_ctrl_z(const Stream* s) { return s->mode.text && (s->at_ctrl_z || s->ctrl_z_at < s->end); }

bool flone_cr(const Stream* s) { return s->lone_cr; }

void fmark_lone_cr(Stream* s) { s->lone_cr = true; }

int fdetach(Stream* s) {
    const int fd = s->fd;
    s->fd = -1;
    return fd;
}

void fcancel_when(Stream* s, const std::atomic<bool>* cancelled) { s->cancelled = cancelled; }

}  // namespace detail

long frecords(const Stream* s) { return s ? s->records : -1; }

std::span<const char> fkept(const Stream* s) { return s ? s->kept : std::span<const char>(); }

namespace detail {

FileStamp stamp_of(const struct stat& st) {
    return FileStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                     int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace detail

namespace {

bool refill(Stream* s) {
    ++s->moves;
    s->lent = false;
    s->buf_offset += off_t(s->end);
    s->pos = s->end = s->ctrl_z_at = 0;
    ssize_t n = 0;
    if (s->cancelled && s->cancelled->load(std::memory_order_relaxed)) {
        errno = ECANCELED;
        n = -1;
        s->failed = true;
    } else if (s->part && !s->at_end) {
        n = detail::read_at(s->fd, s->buf, size_t(std::min(off_t(buffer_size), s->size_at_open - s->buf_offset)),
                            s->buf_offset);
        if (n < 0) s->failed = true;
        if (n == 0) s->at_end = true;
    } else if (!s->at_end) {
        do n = ::read(s->fd, s->buf, buffer_size);
        while (n < 0 && errno == EINTR);
        if (n < 0) s->failed = true;
        if (n == 0) s->at_end = true;  // another read would only say so again
    }
    // A CR dropped at the end of the last buffer was lone unless this one
    // begins with its LF.
    if (s->cr_at_end) {
        s->cr_at_end = false;
        s->lone_cr = s->lone_cr || n <= 0 || s->buf[0] != '\n';
    }
    if (n <= 0) return false;
    s->end = s->ctrl_z_at = size_t(n);
    s->at_end = (s->part || s->end < buffer_size) && s->buf_offset + off_t(n) == s->size_at_open;
    if (s->mode.text) {
        char* b = s->buf;
        if (auto* z = static_cast<char*>(std::memchr(b, ctrl_z, s->end))) s->ctrl_z_at = size_t(z - b);
    }
    return true;
}

// Moves up to room characters to out, after the text mode's rules; with
// line, stops after the first LF. Returns how many were stored.
size_t take(Stream* s, char* out, size_t room, bool line) {
    ++s->moves;
    size_t got = 0;
    while (got < room && !s->at_ctrl_z) {
        if (s->pos == s->end && !refill(s)) break;
        if (s->pos == s->ctrl_z_at) {  // text mode: the text ends here
            s->at_ctrl_z = true;
            break;
        }
        char* b = s->buf;
        char* p = b + s->pos;
        char* stop = p + std::min(s->ctrl_z_at - s->pos, room - got);
        bool done = false;
        if (line) {
            if (auto* lf = static_cast<char*>(std::memchr(p, '\n', size_t(stop - p)))) {
                stop = lf + 1;
                done = true;
            }
        }
        if (s->mode.text) {
            for (char* q = p; q < stop;) {
                auto* cr = static_cast<char*>(std::memchr(q, '\r', size_t(stop - q)));
                char* piece_end = cr ? cr : stop;
                std::memcpy(out + got, q, size_t(piece_end - q));
                got += size_t(piece_end - q);
                q = cr ? cr + 1 : stop;
                // Every CR the text mode drops is seen here: whether an LF
                // follows it tells whether the file's bytes are lost.
                if (cr && cr + 1 == b + s->end) s->cr_at_end = true;
                else if (cr && cr[1] != '\n') s->lone_cr = true;
            }
        } else {
            std::memcpy(out + got, p, size_t(stop - p));
            got += size_t(stop - p);
        }
        s->pos = size_t(stop - b);
        if (done) break;
    }
    return got;
}

// Blocks are handed to the disk this many bytes at a time: each handing
// waits for the disk's queue, and a call per 64 KiB cost more than the
// sync that it spared.
constexpr off_t BEHIND_BLOCK = off_t(8) << 20;

bool write_all(Stream* s, const char* p, size_t n) {
    while (n) {
        ssize_t w = s->mode.over ? ::pwrite(s->fd, p, n, s->wpos) : ::write(s->fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            s->failed = true;
            return false;
        }
        p += w;
        n -= size_t(w);
        s->wpos += w;
    }
    // Only a hint: its failure leaves the data to the later sync.
    if (s->behind_from >= 0 && s->wpos >= s->behind_from && s->wpos - s->behind_done >= BEHIND_BLOCK) {
        sync_file_range(s->fd, s->behind_done, s->wpos - s->behind_done, SYNC_FILE_RANGE_WRITE);
        s->behind_done = s->wpos;
    }
    return true;
}

bool flush(Stream* s) {
    size_t n = s->used;
    s->used = 0;
    s->spilled = s->spilled || n > 0;
    return write_all(s, s->buf, n);
}

// A block as large as the buffer goes out from where it lies, without a
// copy into the buffer (a copy-back's blocks).
bool put(Stream* s, const char* p, size_t n) {
    if (s->used + n > s->cap || (s->used == 0 && n >= s->cap)) {
        if (!flush(s)) return false;
        if (n >= s->cap) {
            s->spilled = true;
            return write_all(s, p, n);
        }
    }
    std::memcpy(s->buf + s->used, p, n);
    s->used += n;
    return true;
}

// Copies [p, end) to `to` with each LF written as CR-LF; the end of the
// copy. 16 bytes are stored at a time, some of them past the copy's end
// but never past twice the bytes copied, which is the room the caller has.
char* with_crlfs(const char* p, const char* end, char* to) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
        const unsigned lfs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        if (!lfs) {
            p += 16;
            to += 16;
            continue;
        }
        const unsigned k = unsigned(__builtin_ctz(lfs));  // the bytes before the first LF are in place
        to[k] = '\r';
        to[k + 1] = '\n';
        p += k + 1;
        to += k + 2;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n') *to++ = '\r';
        *to++ = *p;
    }
    return to;
}

// A text-mode line: its n characters, then CR-LF for its LF. Most lines go
// straight into the buffer, their pair with them.
bool put_line(Stream* s, const char* p, size_t n) {
    if (s->used + n + 2 > s->cap) return put(s, p, n) && put(s, "\r\n", 2);
    char* to = s->buf + s->used;
    std::memcpy(to, p, n);
    to[n] = '\r';
    to[n + 1] = '\n';
    s->used += n + 2;
    return true;
}

}  // namespace

char* fgets(char* buf, int limit, Stream* s) {
    if (!s || s->mode.write || limit <= 0) return nullptr;
    if (fgets_len(buf, limit, s) == 0 && limit > 1) return nullptr;
    return buf;
}

int fgets_len(char* buf, int limit, Stream* s) {
    if (!s || s->mode.write || limit <= 0) return 0;
    size_t got = take(s, buf, size_t(limit - 1), true);
    buf[got] = 0;
    return int(got);
}

Buffered fpeek(Stream* s) {
    if (!s) return {nullptr, nullptr, -1, nullptr, 0};
    if (s->mode.write || s->at_ctrl_z || (s->pos == s->end && !refill(s)))
        return {nullptr, nullptr, long(s->buf_offset + off_t(s->pos)), &s->moves, s->moves};
    s->lent = true;
    char* b = s->buf;
    return {b + s->pos, b + std::max(s->pos, s->ctrl_z_at), long(s->buf_offset + off_t(s->pos)), &s->moves,
            s->moves};
}

void fskip(Stream* s, size_t n) {
    if (!s) return;
    ++s->moves;
    s->pos += n;
}

size_t fread(void* buf, size_t size, size_t count, Stream* s) {
    if (!s || s->mode.write || size == 0) return 0;
    return take(s, static_cast<char*>(buf), size * count, false) / size;
}

int fwrite_text(const char* text, size_t n, Stream* s) {
    if (!s || !s->mode.write || s->failed) return EOF;
    if (!s->mode.text) return put(s, text, n) ? 0 : EOF;
    // In pieces that fit in the buffer even if every byte is an LF, each
    // copied in one pass that finds its LFs on the way (a span of many
    // lines costs no search and no copy per line).
    while (n > 0) {
        if (s->cap - s->used < 512 && !flush(s)) return EOF;
        const size_t piece = std::min(n, (s->cap - s->used) / 2);
        char* const to = s->buf + s->used;
        s->used += size_t(text_written(text, piece, to) - to);
        text += piece;
        n -= piece;
    }
    return 0;
}

int fwrite_bytes(const char* bytes, size_t n, Stream* s) {
    if (!s || !s->mode.write || s->failed) return EOF;
    return put(s, bytes, n) ? 0 : EOF;
}

char* text_written(const char* text, size_t n, char* out) { return with_crlfs(text, text + n, out); }

int fwrite_line(const char* text, size_t n, Stream* s) {
    if (!s || !s->mode.write || s->failed) return EOF;
    if (!s->mode.text || n == 0 || text[n - 1] != '\n') return put(s, text, n) ? 0 : EOF;
    return put_line(s, text, n - 1) ? 0 : EOF;
}

int fputs(const char* text, Stream* s) { return fwrite_text(text, std::strlen(text), s); }

int fprintf(Stream* s, const char* format, ...) {
    if (!s) return EOF;
    std::vector<char>& out = s->formatted;
    if (out.empty()) out.resize(1024);
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = std::vsnprintf(out.data(), out.size(), format, args);
    if (n >= 0 && size_t(n) >= out.size()) {
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
    }
    va_end(again);
    va_end(args);
    if (n < 0) return EOF;
    return fwrite_text(out.data(), size_t(n), s) == 0 ? n : EOF;
}

int fclose(Stream* s) {
    if (!s) return EOF;
    bool ok = true;
    const size_t written = s->used;
    const bool whole = !s->spilled;  // the buffer holds all that was written
    if (s->mode.write) ok = flush(s) && !s->failed;
    // An over stream knows where it ended; what lies past it is cut, when
    // anything may.
    if (ok && s->mode.over && (s->over_size < 0 || s->wpos < s->over_size)) ok = ftruncate(s->fd, s->wpos) == 0;
    if (s->ended) *s->ended = ok ? int64_t(s->wpos) : -1;
    if (s->fd < 0) {  // handed over (fdetach)
    } else if (::close(s->fd) != 0 && s->mode.write) {
        ok = false;
    }
    if (s->held) *s->held = ok && whole ? written : SIZE_MAX;
    if (s->pooled) give_back(std::move(s->pooled));
    delete s;
    return ok ? 0 : EOF;
}

int ferror(Stream* s) { return s && s->failed ? 1 : 0; }

int ftext_dropped(Stream* s) {
    if (!s || s->mode.write || !s->mode.text) return 0;
    if (s->lone_cr) return TEXT_LONE_CR;
    if (!s->at_ctrl_z) return 0;
    // Ctrl-Z bytes alone may pad a file's end; anything else after the
    // first one is text that was never read. Most files end at their
    // Ctrl-Z, and most that do not have another byte right after it.
    auto not_ctrl_z = [](const char* p, size_t n) {
        return std::find_if(p, p + n, [](char c) { return c != ctrl_z; }) != p + n;
    };
    if (not_ctrl_z(s->buf + s->ctrl_z_at, s->end - s->ctrl_z_at)) return TEXT_AFTER_CTRL_Z;
    auto block = take_buffer();
    int dropped = 0;
    for (off_t at = s->buf_offset + off_t(s->end);;) {
        ssize_t n = ::pread(s->fd, block.get(), buffer_size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            dropped = n < 0 ? -1 : 0;
            break;
        }
        if (not_ctrl_z(block.get(), size_t(n))) {
            dropped = TEXT_AFTER_CTRL_Z;
            break;
        }
        at += n;
    }
    give_back(std::move(block));
    return dropped;
}

int fseek(Stream* s, long offset) {
    if (!s || offset < 0) {
        errno = EINVAL;
        return -1;
    }
    s->at_end = false;
    if (s->mode.write) {
        if (!flush(s)) return -1;
        if (s->mode.over) s->wpos = s->behind_done = off_t(offset);
        else if (lseek(s->fd, offset, SEEK_SET) < 0) return -1;
        return 0;
    }
    s->at_ctrl_z = s->cr_at_end = false;
    ++s->moves;
    // Text reading may have changed the buffer's CR-LF pairs in place, and
    // so may a caller of fpeek the bytes it skipped: a binary stream moves
    // within its buffer only to bytes that are as the file holds them.
    const off_t first_kept = s->buf_offset + off_t(s->lent ? s->pos : 0);
    if (!s->mode.text && offset >= first_kept && offset <= s->buf_offset + off_t(s->end)) {
        s->pos = size_t(offset - s->buf_offset);
        return 0;
    }
    if (lseek(s->fd, offset, SEEK_SET) < 0) return -1;
    s->buf_offset = offset;
    s->pos = s->end = s->ctrl_z_at = 0;
    s->lent = false;
    return 0;
}

long ftell(Stream* s) {
    if (!s) return -1;
    if (!s->mode.write) return long(s->buf_offset + off_t(s->pos));
    off_t at = s->mode.over ? s->wpos : lseek(s->fd, 0, SEEK_CUR);
    return at < 0 ? -1 : long(at + off_t(s->used));
}

long fpread(Stream* s, char* buf, size_t n, long offset) {
    if (!s || offset < 0) {
        errno = EINVAL;
        return -1;
    }
    return detail::read_at(s->fd, buf, n, off_t(offset));
}

int fempty(Stream* s) {
    if (!s || !s->mode.write || !flush(s)) return -1;
    // Appending from the start: whatever another program writes to the
    // file from now on stays where it wrote it, after what stands there. A
    // rewrite was opened so; another stream is switched here.
    if (!s->mode.appends) {
        const int flags = fcntl(s->fd, F_GETFL);
        if (flags < 0 || fcntl(s->fd, F_SETFL, flags | O_APPEND) != 0) return -1;
    }
    // The file as it was opened, looked at right before it is emptied.
    struct stat st;
    if (fstat(s->fd, &st) != 0) return -1;
    if (detail::stamp_of(st) != s->stamp) {
        errno = EBUSY;
        return -1;
    }
    // Every write goes to the end from now on: the offset does not matter.
    if (ftruncate(s->fd, 0) != 0) return -1;
    s->wpos = s->behind_done = 0;
    return 0;
}

void fwrite_behind(Stream* s, int64_t from) {
    if (s && s->mode.write) s->behind_from = off_t(from);
}

int fsync_data(Stream* s) {
    if (!s || (s->mode.write && !flush(s))) return -1;
    return fdatasync(s->fd);
}

long fcopy(Stream* from, Stream* to, size_t n) {
    if (!from || from->mode.write || from->mode.text || !to || !to->mode.write || to->mode.text || to->failed) {
        errno = EINVAL;
        return -1;
    }
    ++from->moves;
    size_t moved = 0;
    while (moved < n) {
        if (from->pos == from->end && !refill(from)) {
            if (from->failed) return -1;
            break;
        }
        const size_t k = std::min(n - moved, from->end - from->pos);
        if (!put(to, from->buf + from->pos, k)) return -1;
        from->pos += k;
        moved += k;
    }
    return long(moved);
}

int fcompare(Stream* a, Stream* b) {
    if (!a || !b || (a->mode.write && !flush(a)) || (b->mode.write && !flush(b))) return -1;
    struct stat sa, sb;
    if (fstat(a->fd, &sa) != 0 || fstat(b->fd, &sb) != 0) return -1;
    if (sa.st_size != sb.st_size) return 1;
    constexpr size_t block = 1 << 16;
    auto pa = std::make_unique_for_overwrite<char[]>(block), pb = std::make_unique_for_overwrite<char[]>(block);
    for (off_t at = 0; at < sa.st_size;) {
        ssize_t n = pread(a->fd, pa.get(), block, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        for (ssize_t got = 0; got < n;) {
            ssize_t m = pread(b->fd, pb.get() + got, size_t(n - got), at + got);
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0) return 1;  // shorter now than a moment ago
            got += m;
        }
        if (std::memcmp(pa.get(), pb.get(), size_t(n)) != 0) return 1;
        at += n;
    }
    return 0;
}

// The last read asks for one byte more than the file should hold, so that
// its end is told without a look at its status: a read that stops short
// is taken for the end of the file (a file shorter than it reads can only
// be found different, never the same).
int fcompare_bytes(Stream* s, const char* bytes, size_t n) {
    if (!s || (s->mode.write && !flush(s))) return -1;
    auto block = take_buffer();
    int result = 0;
    for (size_t at = 0;;) {
        const size_t want = std::min(buffer_size, n - at + 1);
        ssize_t got = pread(s->fd, block.get(), want, off_t(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result = -1;
            break;
        }
        if (size_t(got) > n - at || std::memcmp(block.get(), bytes + at, size_t(got)) != 0) {
            result = 1;  // longer, or different
            break;
        }
        at += size_t(got);
        if (size_t(got) < want) {
            result = at == n ? 0 : 1;  // its end: shorter now than a moment ago?
            break;
        }
    }
    give_back(std::move(block));
    return result;
}

bool same_file(const Stream* s, const ffblk* blk) {
    if (!s || !blk) return false;
    if (s->stamp.dev == blk->ff_dev && s->stamp.ino == blk->ff_ino) return true;
    // An entry known by the inode its directory lists may still be this
    // file, mounted over the name: then a look at the entry tells.
    if (!detail::listed_only(blk)) return false;
    if (s->mounted < 0) s->mounted = detail::mounted(s->fd);
    struct stat st;
    return s->mounted && detail::entry_status(blk, st) && st.st_dev == s->stamp.dev && st.st_ino == s->stamp.ino;
}

FileStamp fstamp(const Stream* s) { return s ? s->stamp : FileStamp{}; }

// Without a buffer of its own: nothing it does touches the pool of buffers,
// which is the program's thread's.
Stream* fdup_reader(const Stream* s) {
    struct stat st;
    const int fd = s ? fcntl(s->fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    detail::Mode m;
    detail::parse_mode("rb", m);
    return detail::bare_stream(fd, m, st);
}

}  // namespace dos
