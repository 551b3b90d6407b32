/*
 * Wraps host file calls so that an open or read interrupted by a signal is repeated, and its other
 * failures come back as -1 with errno set. The opened descriptors are the caller's to close.
 */
#include "dos/host.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dos::detail {

HostFd::~HostFd() {
    if (fd_ < 0) return;
    int saved = errno;
    close(fd_);
    errno = saved;
}

int open_no_links(const char* path, int flags, mode_t mode) {
    flags |= O_NOFOLLOW | O_CLOEXEC;
    static bool have_openat2 = true;
    if (have_openat2) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags);
        // openat2 fails with EINVAL on a nonzero mode without O_CREAT, where open ignores it.
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_NO_SYMLINKS;
        int fd;
        do fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
        while (fd < 0 && errno == EINTR);
        // Only ENOSYS leads to the fallback: after ELOOP, plain open could follow the very
        // directory link that was just refused.
        if (fd >= 0 || errno != ENOSYS) return fd;
        have_openat2 = false;  // an old kernel: the last component at least
    }
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int open_at(int dirfd, const char* name, int flags) {
    int fd;
    do fd = ::openat(dirfd, name, flags | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

std::string join(std::string_view dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path.append(dir);
    // An empty dir gives "/name", under the root, not the current directory.
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

timespec coarse_now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return t;
}

long read_at(int fd, char* buf, size_t n, off_t at) {
    size_t got = 0;
    while (got < n) {
        // After 4 of 10 bytes from offset 100, the next call asks for 6 at 104.
        ssize_t r = pread(fd, buf + got, n - got, at + off_t(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += size_t(r);
    }
    return long(got);
}

}  // namespace dos::detail
