// Small helpers over the host's file system for the DOS file services.
#pragma once

#include <cerrno>

#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace dos::detail {

// A descriptor that is closed when it goes out of scope; errno survives the
// close, so that a failure can be reported after it.
class HostFd {
public:
    explicit HostFd(int fd) : fd_(fd) {}
    ~HostFd();
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Hands the descriptor over to the caller.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Sets errno to error and gives -1, as a failed host call does.
inline int fail(int error) {
    errno = error;
    return -1;
}

// open(2) that follows no symbolic link in any component of the path, so
// that a link can neither be entered nor opened, whatever replaces what.
int open_no_links(const char* path, int flags, mode_t mode = 0);

// openat(2) of one name in the directory open at dirfd, never following a
// symbolic link: its cost does not depend on the directory's depth.
int open_at(int dirfd, const char* name, int flags);

// Reads up to n bytes from offset at, as many calls as it takes: how many
// (fewer only at the file's end), or -1 with errno set.
long read_at(int fd, char* buf, size_t n, off_t at);

// The host path of name in dir.
std::string join(std::string_view dir, std::string_view name);

// The coarse clock that file systems take their time stamps from.
timespec coarse_now();

inline bool operator==(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
inline bool not_before(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

}  // namespace dos::detail
