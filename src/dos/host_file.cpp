/*
 * Reads a whole file in 4 KiB pieces until end of file, repeating interrupted reads and returning
 * the errno value itself on failure.
 */
#include "dos/host_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "dos/host.h"

namespace dos {

int read_host_file(const char* path, std::string& text) {
    text.clear();
    detail::HostFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.ok()) return errno;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            return 0;
        } else if (errno != EINTR) {
            // text keeps the bytes read before the failure.
            return errno;
        }
    }
}

}  // namespace dos
