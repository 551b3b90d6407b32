// Opening files by DOS name (fopen, frewrite, _dos_open) or as a search
// found them (fopen_found, frewrite_found). Only regular
// files are ever opened (a FIFO or a device fails at once, never blocks),
// symbolic links never, and a file without write permission is never opened
// for writing, whoever runs the program.
#include <cerrno>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dos.h"
#include "dos/files.h"
#include "dos/host.h"
#include "dos/path.h"
#include "dos/search_state.h"
#include "dos/stream.h"

namespace dos {

namespace {

// A rewrite (a stamp expected) reads the file back through the same
// descriptor and leaves emptying it to the caller (fempty). It is opened
// for appending: whatever another program writes to the file from its
// emptying on lands after what stands there, and nothing is written
// before it (fempty has no flags to switch then).
constexpr int REWRITE_FLAGS = O_RDWR | O_APPEND | O_NONBLOCK;
int open_flags(const detail::Mode& m, const FileStamp* expected) {
    return expected ? REWRITE_FLAGS : (m.write ? O_WRONLY : O_RDONLY) | (m.append ? O_APPEND : 0) | O_NONBLOCK;
}

// A file just opened, made ready for its mode: "w" empties the file in
// place (it keeps its inode, owner, permissions and links) once it is known
// to be a writable regular file; a rewrite goes only to the very file
// expected, unchanged. st is the file's status (ready: already taken).
int prepare(detail::HostFd& fd, const detail::Mode& m, const FileStamp* expected, struct stat& st,
            bool ready = false) {
    if (!fd.ok() || (!ready && fstat(fd.get(), &st) != 0)) return -1;
    if (!S_ISREG(st.st_mode)) return detail::fail(EACCES);
    if (m.write && (st.st_mode & 0222) == 0) return detail::fail(EACCES);
    if (expected && detail::stamp_of(st) != *expected) return detail::fail(EBUSY);
    if (m.write && !m.append && !expected && ftruncate(fd.get(), 0) != 0) return -1;
    return fd.release();
}

// An existing entry, by its host path.
int open_existing(const std::string& path, unsigned char type, const detail::Mode& m,
                  const FileStamp* expected, struct stat& st) {
    if (type != DT_REG && type != DT_UNKNOWN) return detail::fail(EACCES);
    detail::HostFd fd(detail::open_no_links(path.c_str(), open_flags(m, expected)));
    return prepare(fd, m, expected, st);
}

// The current entry of a search, through the directory handle it holds:
// only the very file found (device and inode), and with still_named only
// while it bears its DOS name.
int open_found(const ffblk* blk, const detail::Mode& m, const FileStamp* expected, bool still_named,
               struct stat& st) {
    const detail::DirEntry* e = still_named ? detail::still_named(blk) : detail::found_entry(blk);
    if (!e) return -1;
    if (e->type != DT_REG && e->type != DT_UNKNOWN) return detail::fail(EACCES);
    detail::HostFd fd(detail::open_at(blk->ff_search->dirfd, e->real.data(), open_flags(m, expected)));
    if (!fd.ok() || fstat(fd.get(), &st) != 0) return -1;
    if ((st.st_dev != blk->ff_dev || st.st_ino != blk->ff_ino) &&
        !(blk->ff_search->listed_only && detail::mounted(fd.get())))
        return detail::fail(expected ? EBUSY : ENOENT);
    return prepare(fd, m, expected, st, true);
}

// A new file under the last component's own 8.3 form; the work file mode
// ("wx") creates it readable by the user alone.
int create(const detail::Location& at, const detail::Mode& m, struct stat& st) {
    detail::DosName form;
    if (!detail::own_form(at.last, form)) return detail::fail(ENOENT);
    int flags = O_WRONLY | O_CREAT | O_EXCL | (m.append ? O_APPEND : 0);
    detail::HostFd fd(detail::open_no_links(detail::join(at.dir, form.view()).c_str(), flags,
                                            m.exclusive ? 0600 : 0666));
    if (!fd.ok()) return -1;
    detail::note_created(at.dir, form.view(), form);
    if (fstat(fd.get(), &st) != 0) return -1;
    return fd.release();
}

// Reading a file whose path is made of exact names (see exact_host_path):
// the host resolves it at once, without the directory tables, after a look
// at what the name stands for, so that nothing but a regular file is
// opened. -1 when this does not open the file, whatever the reason: the
// lookup by the tables then decides.
int open_exact(const char* name, const detail::Mode& m, struct stat& st) {
    std::string host;
    struct stat seen;
    if (m.write || !detail::exact_host_path(name, host) ||
        fstatat(AT_FDCWD, host.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode))
        return -1;
    return open_existing(host, DT_REG, m, nullptr, st);
}

int open_file(const char* name, const detail::Mode& m, struct stat& st,
              const FileStamp* expected = nullptr) {
    if (!name) return -1;
    if (int fd = open_exact(name, m, st); fd >= 0) return fd;
    detail::Location at;
    if (detail::locate(name, at) != 0) return -1;
    // A second look only when the name was taken between the lookup and
    // the exclusive creation by someone else.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::shared_ptr<detail::Table> table;
        const detail::DirEntry* e = detail::find_last(at, table);
        if (!e && errno != ENOENT) return -1;
        if (e && m.exclusive) {
            if (detail::remove_entry(at, *e, true) != 0) return -1;
            e = nullptr;
        }
        if (e) return open_existing(detail::join(at.dir, e->real), e->type, m, expected, st);
        if (!m.write || expected) return detail::fail(ENOENT);
        int fd = create(at, m, st);
        if (fd >= 0 || errno != EEXIST || m.exclusive) return fd;
        detail::forget_table(at.dir);
    }
    return -1;
}

bool any_mode(const detail::Mode&) { return true; }
bool reading(const detail::Mode& m) { return !m.write; }
bool rewriting(const detail::Mode& m) { return m.write && !m.append && !m.exclusive; }

// A stream on the file that open gives for the parsed mode; EINVAL for a
// mode that is not one of the caller's. A rewrite's file is open for
// appending (REWRITE_FLAGS).
template <class Open>
Stream* open_stream(const char* mode, bool (*allowed)(const detail::Mode&), Open open, bool rewrite = false) {
    detail::Mode m;
    if (!detail::parse_mode(mode, m) || !allowed(m)) {
        errno = EINVAL;
        return nullptr;
    }
    m.appends = rewrite;
    struct stat st;
    int fd = open(m, st);
    return fd < 0 ? nullptr : detail::make_stream(fd, m, st);
}

}  // namespace

Stream* fopen(const char* name, const char* mode) {
    return open_stream(mode, any_mode, [&](const detail::Mode& m, struct stat& st) {
        return open_file(name, m, st);
    });
}

Stream* frewrite(const char* name, const char* mode, const FileStamp& stamp) {
    return open_stream(mode, rewriting, [&](const detail::Mode& m, struct stat& st) {
        return open_file(name, m, st, &stamp);
    }, true);
}

Stream* fopen_found(ffblk* blk, const char* mode, bool still_named) {
    if (detail::Mode m; detail::parse_mode(mode, m) && reading(m))
        if (Stream* s = detail::take_read_ahead(blk, m, still_named)) return s;
    return open_stream(mode, reading, [&](const detail::Mode& m, struct stat& st) {
        int fd = open_found(blk, m, nullptr, still_named, st);
        if (fd >= 0) detail::complete_listed(blk, st);
        return fd;
    });
}

Stream* frewrite_found(const ffblk* blk, const char* mode, const FileStamp& stamp) {
    return open_stream(mode, rewriting, [&](const detail::Mode& m, struct stat& st) {
        return open_found(blk, m, &stamp, true, st);
    }, true);
}

Stream* frewrite_host(const char* path, uint64_t dev, uint64_t ino) {
    return open_stream("wb", rewriting, [&](const detail::Mode& m, struct stat& st) {
        detail::HostFd fd(detail::open_no_links(path, REWRITE_FLAGS));
        if (!fd.ok() || fstat(fd.get(), &st) != 0) return -1;
        if (uint64_t(st.st_dev) != dev || uint64_t(st.st_ino) != ino) return detail::fail(EBUSY);
        const FileStamp as_it_is = detail::stamp_of(st);  // a rewrite: not emptied
        return prepare(fd, m, &as_it_is, st, true);
    }, true);
}

Stream* fcreate_host(const char* path) {
    detail::Mode m;
    detail::parse_mode("wb", m);
    const bool out = std::string_view(path) == "-";
    detail::HostFd fd(out ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0)
                          : ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    struct stat st;
    if (!fd.ok() || fstat(fd.get(), &st) != 0) return nullptr;
    return detail::make_stream(fd.release(), m, st);
}

int _dos_open(const char* path, unsigned mode, int* handle) {
    if (mode != 1) {
        errno = EINVAL;
        return EINVAL;
    }
    struct stat st;
    int fd = open_file(path, detail::Mode{}, st);
    if (fd < 0) return errno;
    *handle = fd;
    return 0;
}

int _dos_close(int handle) { return close(handle) == 0 ? 0 : errno; }

}  // namespace dos
