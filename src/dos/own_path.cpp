// The running program's own path in DOS form.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "dos/dos.h"
#include "dos/path.h"

namespace dos {

// The kernel's name of the program file is its real path: a symbolic link
// it was started through is already resolved.
bool own_path(char* buf, size_t size) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return false;
    exe[n] = 0;
    char real[PATH_MAX];
    if (!realpath(exe, real)) return false;  // " (deleted)": the file is gone
    std::string dos;
    if (!detail::dos_path_of(real, dos) || dos.size() + 1 > size) return false;
    std::memcpy(buf, dos.c_str(), dos.size() + 1);
    return true;
}

}  // namespace dos
