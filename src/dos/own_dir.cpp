#include "dos/own_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/host.h"
#include "dos/stream.h"

namespace dos {

namespace {

// A folder or file that is the user's own: anything else in the journal
// was not put there by this program.
bool ours(const struct stat& st) { return st.st_uid == geteuid(); }

int open_dir_at(int dirfd, const char* name, bool follow) {
    int fd;
    do fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder name in dirfd, with make made (0700) when it is missing.
int open_or_make(int dirfd, const char* name, bool follow, bool make) {
    int fd = open_dir_at(dirfd, name, follow);
    if (fd >= 0 || errno != ENOENT || !make) return fd;
    if (mkdirat(dirfd, name, 0700) != 0 && errno != EEXIST) return -1;
    return open_dir_at(dirfd, name, follow);
}

bool write_all_at(int fd, const char* p, size_t n, off_t at) {
    while (n) {
        ssize_t w = pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        if (w == 0) return detail::fail(ENOSPC) == 0;
        p += w;
        n -= size_t(w);
        at += w;
    }
    return true;
}

// Takes a failed append back: the file ends where it ended before.
int cut_back(int fd, off_t at) {
    const int why = errno;
    [[maybe_unused]] const int cut = ftruncate(fd, at);  // nothing more can be done when it fails
    errno = why;
    return -1;
}

// Reads n bytes of from at offset in into buf, whole: false with errno
// set (EIO when the file is shorter).
bool read_whole(int from, char* buf, size_t n, off_t in) {
    const long got = detail::read_at(from, buf, n, in);
    return got == long(n) || (got >= 0 && detail::fail(EIO) == 0);
}

// Copies n bytes from the start of from to offset at of to through the
// program, a block at a time, each block handed to seen. A copy of
// DIRECT_FROM bytes or more to an offset on a block boundary is written
// past the page cache where the file system can (O_DIRECT): it is not read
// again soon, and filling the cache with it costs more than the writing
// (and pushes out what the user reads). A smaller one waits for the disk
// longer than the cache costs it: the original of a file of 128 MiB took
// 104 ms to copy past the cache and kept its copy-back waiting (a Replace
// of that file 0.21 s against 0.16 s); two of 1 GiB, 2.6 s against 2.8 s.
// False with errno set.
bool copy_bytes(int from, int to, uint64_t n, off_t at, const OwnFile::Seen& seen) {
    constexpr size_t BLOCK = size_t(1) << 20, ALIGN = 4096;
    constexpr uint64_t DIRECT_FROM = uint64_t(256) << 20;
    struct Freed {
        void operator()(char* p) const { std::free(p); }
    };
    static thread_local std::unique_ptr<char, Freed> block(static_cast<char*>(std::aligned_alloc(ALIGN, BLOCK)));
    if (!block) return detail::fail(ENOMEM) == 0;
    const int flags = fcntl(to, F_GETFL);
    bool direct = at % off_t(ALIGN) == 0 && n >= DIRECT_FROM && flags >= 0 && fcntl(to, F_SETFL, flags | O_DIRECT) == 0;
    bool ok = true;
    for (uint64_t done = 0; ok && done < n;) {
        const size_t k = size_t(std::min<uint64_t>(BLOCK, n - done));
        ok = read_whole(from, block.get(), k, off_t(done));
        if (!ok) break;
        seen(block.get(), k);
        const off_t out = at + off_t(done);
        if (direct) {
            // A last block short of the boundary is written whole and cut.
            const size_t whole = (k + ALIGN - 1) / ALIGN * ALIGN;
            std::memset(block.get() + k, 0, whole - k);
            if (write_all_at(to, block.get(), whole, out)) {
                done += k;
                continue;
            }
            if (errno != EINVAL) {
                ok = false;
                break;
            }
            direct = false;  // the file system takes no such write
            fcntl(to, F_SETFL, flags);
        }
        ok = write_all_at(to, block.get(), k, out);
        done += k;
    }
    if (direct) {
        const int why = errno;
        fcntl(to, F_SETFL, flags);
        errno = why;
        if (ok && ftruncate(to, at + off_t(n)) != 0) ok = false;
    }
    return ok;
}

}  // namespace

bool user_state_path(std::string& path) {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') {
        path = state;
        return true;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* user = getpwuid(geteuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return false;
    path = detail::join(home, ".local/state");
    return true;
}

int OwnDir::take(int fd, bool make_private) {
    detail::HostFd held(fd);
    struct stat st;
    if (!held.ok() || fstat(held.get(), &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) return detail::fail(ENOTDIR);
    if (!ours(st)) return detail::fail(EPERM);
    if ((st.st_mode & 077) && (!make_private || fchmod(held.get(), 0700) != 0)) return detail::fail(EPERM);
    close();
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    fd_ = held.release();
    return 0;
}

int OwnDir::open_path(const std::string& path, bool make) {
    if (path.empty() || path[0] != '/') return detail::fail(EINVAL);
    int at = open_dir_at(AT_FDCWD, "/", true);
    // The folders above the last may be links (a home of the user's own
    // elsewhere); the last may not.
    for (size_t from = 1; at >= 0;) {
        while (from < path.size() && path[from] == '/') ++from;
        if (from >= path.size()) return take(at, true);  // the root itself
        size_t end = std::min(path.find('/', from), path.size());
        size_t next = end;
        while (next < path.size() && path[next] == '/') ++next;
        const bool last = next >= path.size();
        const int sub = open_or_make(at, path.substr(from, end - from).c_str(), !last, make);
        detail::HostFd up(at);  // closed, errno kept
        if (sub < 0 || last) return sub < 0 ? -1 : take(sub, true);
        at = sub;
        from = next;
    }
    return -1;
}

int OwnDir::open_sub(const OwnDir& parent, const std::string& name, bool create) {
    if (!parent.held() || name.empty() || name.find('/') != std::string::npos) return detail::fail(EINVAL);
    if (create && mkdirat(parent.fd_, name.c_str(), 0700) != 0) return -1;
    return take(open_dir_at(parent.fd_, name.c_str(), false), false);
}

std::vector<std::string> OwnDir::names() const {
    std::vector<std::string> found;
    int fd = fd_ >= 0 ? fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
    DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!d) {
        if (fd >= 0) ::close(fd);
        return found;
    }
    rewinddir(d);
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) found.emplace_back(e->d_name);
    closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

int64_t OwnDir::file_bytes() const {
    int64_t bytes = 0;
    for (const std::string& name : names()) {
        struct stat st;
        if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) bytes += st.st_size;
    }
    return bytes;
}

int OwnDir::remove(const std::string& name) { return unlinkat(fd_, name.c_str(), 0); }

int OwnDir::rename(const std::string& from, const std::string& to) {
    if (renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system that cannot refuse to replace: only when to is free.
    struct stat st;
    if (fstatat(fd_, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return detail::fail(EEXIST);
    return renameat(fd_, from.c_str(), fd_, to.c_str());
}

int OwnDir::remove_sub(const std::string& name) {
    OwnDir sub;
    if (sub.open_sub(*this, name, false) != 0) return -1;
    for (const std::string& entry : sub.names())
        if (unlinkat(sub.fd_, entry.c_str(), 0) != 0) return -1;
    return unlinkat(fd_, name.c_str(), AT_REMOVEDIR);
}

int OwnDir::sync() { return fd_ >= 0 ? fsync(fd_) : detail::fail(EBADF); }

void OwnDir::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int OwnFile::create(const OwnDir& dir, const std::string& name) {
    close();
    int fd;
    do fd = ::openat(dir.fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    fd_ = fd;
    end_ = fd < 0 ? -1 : 0;
    return fd < 0 ? -1 : 0;
}

int OwnFile::open(const OwnDir& dir, const std::string& name, bool write) {
    close();
    detail::HostFd fd(detail::open_at(dir.fd_, name.c_str(), (write ? O_RDWR : O_RDONLY) | O_NONBLOCK));
    struct stat st;
    if (!fd.ok() || fstat(fd.get(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) return detail::fail(EACCES);
    if (!ours(st)) return detail::fail(EPERM);
    fd_ = fd.release();
    return 0;
}

int OwnFile::lock() { return flock(fd_, LOCK_EX | LOCK_NB); }

int64_t OwnFile::size() const {
    struct stat st;
    if (end_ < 0 && fd_ >= 0 && fstat(fd_, &st) == 0) end_ = st.st_size;
    return end_;
}

void OwnFile::reserve_for(int64_t at, uint64_t n) {
    // The file system writes faster into space it has given: appends
    // after the first take 16 MiB ahead at a time.
    constexpr int64_t AHEAD = int64_t(16) << 20;
    if (at > 0 && at + int64_t(n) > reserved_ && int64_t(n) < AHEAD &&
        fallocate(fd_, FALLOC_FL_KEEP_SIZE, at, AHEAD) == 0)
        reserved_ = at + AHEAD;
}

int OwnFile::append(const char* bytes, size_t n, bool take_ahead) {
    const off_t at = off_t(size());
    if (at < 0) return -1;
    if (take_ahead) reserve_for(at, n);
    if (!write_all_at(fd_, bytes, n, at)) return cut_back(fd_, at);
    end_ = at + off_t(n);
    return 0;
}

int OwnFile::append_copy(Stream* s, uint64_t n, const Seen& seen) {
    const off_t at = off_t(size());
    const int from = detail::stream_fd(s);
    if (at < 0 || from < 0) return detail::fail(EBADF);
    reserve_for(at, n);
    // A clone shares the file's blocks until one side is written: when the
    // file is rewritten in place, the clone keeps the old ones. Its bytes
    // are read for seen from the file, where they stand in the cache.
    struct stat st;
    if (at == 0 && ioctl(fd_, FICLONE, from) == 0) {
        if (fstat(fd_, &st) != 0 || (st.st_size != off_t(n) && ftruncate(fd_, off_t(n)) != 0)) return cut_back(fd_, at);
        static thread_local char block[1 << 18];
        for (uint64_t done = 0; done < n;) {
            const size_t k = size_t(std::min<uint64_t>(sizeof block, n - done));
            if (!read_whole(from, block, k, off_t(done))) return cut_back(fd_, at);
            seen(block, k);
            done += k;
        }
    } else if (!copy_bytes(from, fd_, n, at, seen)) {
        return cut_back(fd_, at);
    }
    end_ = at + off_t(n);
    return 0;
}

int OwnFile::cut(int64_t size) {
    if (ftruncate(fd_, off_t(size)) != 0) return -1;
    end_ = size;
    reserved_ = 0;
    return 0;
}

long OwnFile::read_at(char* buf, size_t n, uint64_t at) const { return detail::read_at(fd_, buf, n, off_t(at)); }

std::string OwnFile::content(size_t max) const {
    std::string text(std::min<size_t>(max, size_t(std::max<int64_t>(size(), 0))), '\0');
    const long got = read_at(text.data(), text.size(), 0);
    text.resize(got < 0 ? 0 : size_t(got));
    return text;
}

Stream* OwnFile::reader() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) return nullptr;
    detail::Mode m;
    detail::parse_mode("rb", m);
    int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return nullptr;
    }
    return detail::make_stream(fd, m, st);
}

int OwnFile::sync_data() { return fd_ >= 0 ? fdatasync(fd_) : detail::fail(EBADF); }

void OwnFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    end_ = -1;
    reserved_ = 0;
}

}  // namespace dos
