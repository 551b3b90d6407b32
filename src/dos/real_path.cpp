// The host path behind a DOS path, for a user who reads a DOS name in the
// audit trail or on the panel and wants the file it stands for.
#include <cerrno>
#include <cstring>

#include "dos/dos.h"
#include "dos/host.h"
#include "dos/path.h"

namespace dos {

bool real_path(const char* path, char* buf, size_t size) {
    detail::Location at;
    if (detail::locate(path, at) != 0) return false;
    std::string real = at.dir;
    if (!at.last.empty()) {
        std::shared_ptr<detail::Table> table;
        const detail::DirEntry* e = detail::find_last(at, table);
        if (!e) return false;
        real = detail::join(at.dir, e->real);
    }
    if (real.size() >= size) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(buf, real.c_str(), real.size() + 1);
    return true;
}

}  // namespace dos
