#include "dos/held_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dir.h"
#include "dos/host.h"
#include "dos/path.h"
#include "dos/search_state.h"
#include "dos/stream.h"

namespace dos {

namespace {

// Links the file open as fd under name in dir, never replacing an entry:
// through the descriptor itself where the process may (AT_EMPTY_PATH), else
// through its entry in /proc, which works for any owner of the file.
int link_open_file(int fd, int dir, const char* name) {
    if (linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return -1;
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW);
}

bool write_all(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// A new file name in dir holding the content of the file open as from.
int copy_open_file(int from, int dir, const char* name) {
    detail::HostFd to(openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to.ok()) return -1;
    static char block[1 << 16];
    for (off_t at = 0;;) {
        ssize_t n = pread(from, block, sizeof block, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        if (!write_all(to.get(), block, size_t(n))) return -1;
        at += n;
    }
    return fdatasync(to.get());
}

}  // namespace

// The file is made without a name (O_TMPFILE) and locked before it is
// linked under its name, so that nobody can find it unlocked and take it
// for a left-over. Where the file system cannot make such a file, it is
// created under its name exclusively and locked at once.
int HeldFile::make(const char* name) {
    let_go();
    detail::Location at;
    detail::DosName form;
    if (detail::locate(name, at) != 0) return -1;
    if (!detail::own_form(at.last, form)) return detail::fail(ENOENT);
    detail::HostFd dir(detail::open_no_links(at.dir.c_str(), O_RDONLY | O_DIRECTORY));
    if (!dir.ok()) return -1;
    std::shared_ptr<detail::Table> table;
    if (detail::find_last(at, table)) return detail::fail(EEXIST);  // another spelling of the name
    int raw = openat(dir.get(), ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    const bool unnamed = raw >= 0;
    if (!unnamed) raw = openat(dir.get(), form.text, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    detail::HostFd fd(raw);
    if (!fd.ok()) return -1;
    // Created under its name, it could be taken over in the instant before
    // the lock: then it is not ours.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return -1;
    if (!unnamed) detail::note_created(at.dir, form.view(), form);
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return -1;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    size_ = 0;
    dir_ = at.dir;
    name_ = form.text;
    unnamed_ = unnamed;
    dir_fd_ = dir.release();
    fd_ = fd.release();
    return 0;
}

int HeldFile::give_name() {
    if (fd_ < 0) return detail::fail(EBADF);
    if (!unnamed_) return 0;
    detail::DosName form;
    if (!detail::own_form(name_, form)) return detail::fail(ENOENT);
    if (link_open_file(fd_, dir_fd_, form.text) != 0) return -1;
    detail::note_created(dir_, form.view(), form);
    unnamed_ = false;
    return 0;
}

int HeldFile::take_over(const char* name) {
    let_go();
    detail::Location at;
    std::shared_ptr<detail::Table> table;
    if (detail::locate(name, at) != 0) return -1;
    const detail::DirEntry* e = detail::find_last(at, table);
    if (!e) return -1;
    detail::HostFd dir(detail::open_no_links(at.dir.c_str(), O_RDONLY | O_DIRECTORY));
    if (!dir.ok()) return -1;
    // What stands there is looked at before anything is opened: a device or
    // a FIFO is never opened, a link never followed.
    struct stat seen;
    if (fstatat(dir.get(), e->real.data(), &seen, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    const bool others = seen.st_uid != geteuid();
    if (!S_ISREG(seen.st_mode)) return detail::fail(others ? EPERM : EACCES);
    detail::HostFd fd(openat(dir.get(), e->real.data(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.ok() || fstat(fd.get(), &st) != 0) return others ? detail::fail(EPERM) : -1;
    if (!S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino)
        return detail::fail(EWOULDBLOCK);  // swapped meanwhile: someone is at work on it
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return -1;
    if (others) return detail::fail(EPERM);
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    size_ = st.st_size;
    dir_ = at.dir;
    name_ = e->real;
    dir_fd_ = dir.release();
    fd_ = fd.release();
    return 0;
}

bool HeldFile::named() const {
    struct stat st;
    return fd_ >= 0 && !unnamed_ && fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           uint64_t(st.st_dev) == dev_ && uint64_t(st.st_ino) == ino_;
}

Stream* HeldFile::stream(const char* mode) {
    detail::Mode m;
    if (fd_ < 0 || !detail::parse_mode(mode, m) || m.append || m.exclusive) {
        errno = EINVAL;
        return nullptr;
    }
    m.over = m.write;
    // Only reading needs the file's size and starts at the descriptor's
    // offset; a write stream writes from the start at its own position,
    // and nothing asks it for its stamp.
    struct stat st {};
    if (!m.write && (lseek(fd_, 0, SEEK_SET) != 0 || fstat(fd_, &st) != 0)) return nullptr;
    int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    held_ = SIZE_MAX;
    if (fd < 0) return nullptr;
    if (!m.write) return detail::make_stream(fd, m, st);
    Stream* s = lent_ ? detail::make_stream(fd, m, st, lent_, lent_size_, &held_) : detail::make_stream(fd, m, st);
    // The size it leaves is known from its close on: the next one cuts the
    // file only where it is shorter.
    const int64_t size = size_;
    size_ = -1;
    detail::track_over(s, size, &size_);
    return s;
}

int HeldFile::write_start(const char* text, size_t n) {
    for (off_t at = 0; n;) {
        ssize_t w = pwrite(fd_, text, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return -1;
        text += w;
        n -= size_t(w);
        at += w;
        if (size_ >= 0) size_ = std::max(size_, int64_t(at));
    }
    return 0;
}

long HeldFile::read_start(char* buf, size_t n) const {
    if (fd_ < 0) return detail::fail(EBADF);
    return detail::read_at(fd_, buf, n, 0);
}

std::string HeldFile::content(size_t max) const {
    std::string text(max, '\0');
    const long got = read_start(text.data(), max);
    text.resize(got < 0 ? 0 : size_t(got));
    return text;
}

int HeldFile::sync(bool with_name) {
    if (fd_ < 0) return detail::fail(EBADF);
    if (fdatasync(fd_) != 0) return -1;
    return with_name ? fsync(dir_fd_) : 0;
}

int HeldFile::move_to(const char* to) {
    if (fd_ < 0) return detail::fail(EBADF);
    detail::DosName form;
    if (!detail::own_form(to, form)) return detail::fail(ENOENT);
    detail::Location at{dir_, std::string(form.view())};
    std::shared_ptr<detail::Table> table;
    if (detail::find_last(at, table)) return detail::fail(EEXIST);  // another spelling of the name
    if (errno != ENOENT) return -1;
    if (link_open_file(fd_, dir_fd_, form.text) != 0) {
        if (errno == EEXIST || copy_open_file(fd_, dir_fd_, form.text) != 0) return -1;
    }
    if (named()) unlinkat(dir_fd_, name_.c_str(), 0);
    detail::forget_table(dir_);
    name_ = form.text;
    return 0;
}

void HeldFile::remove() {
    if (named()) {
        unlinkat(dir_fd_, name_.c_str(), 0);
        detail::forget_table(dir_);
    }
    let_go();
}

void HeldFile::let_go() {
    if (fd_ >= 0) ::close(fd_);
    if (dir_fd_ >= 0) ::close(dir_fd_);
    fd_ = dir_fd_ = -1;
    size_ = -1;
    unnamed_ = false;
    held_ = SIZE_MAX;
}

bool held_by_a_program(const ffblk* blk) {
    const detail::DirEntry* e = detail::found_entry(blk);
    if (!e || (e->type != DT_REG && e->type != DT_UNKNOWN)) return false;
    detail::HostFd fd(detail::open_at(blk->ff_search->dirfd, e->real.data(), O_RDONLY | O_NONBLOCK));
    struct stat st;
    if (!fd.ok() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A shared lock is refused while a holder has its exclusive one; taken,
    // it goes with the descriptor at once.
    return flock(fd.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

}  // namespace dos
