// unlink and rename by DOS name.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dos.h"
#include "dos/files.h"
#include "dos/host.h"

namespace dos {

namespace detail {

namespace {
// The directory as a descriptor, reached without symbolic links, so that
// the names acted on are the ones that were resolved.
HostFd dir_fd(const std::string& dir) { return HostFd(open_no_links(dir.c_str(), O_PATH | O_DIRECTORY)); }
}  // namespace

int remove_entry(const Location& at, const DirEntry& e, bool regular_only) {
    HostFd dir = dir_fd(at.dir);
    struct stat st;
    if (!dir.ok() || fstatat(dir.get(), e.real.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
        errno = EACCES;
        return -1;
    }
    if (regular_only && !S_ISREG(st.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    DosName dos = e.dos;
    if (unlinkat(dir.get(), e.real.data(), 0) != 0) return -1;
    note_removed(at.dir, dos.view());
    return 0;
}

}  // namespace detail

int unlink(const char* name) {
    detail::Location at;
    std::shared_ptr<detail::Table> table;
    if (detail::locate(name, at) != 0) return -1;
    const detail::DirEntry* e = detail::find_last(at, table);
    return e ? detail::remove_entry(at, *e, false) : -1;
}

// Like DOS, never replaces an existing entry: the new name must be free and
// a valid 8.3 name, which the entry then carries on the host.
int rename(const char* from, const char* to) {
    detail::Location src, dst;
    std::shared_ptr<detail::Table> src_table, dst_table;
    if (detail::locate(from, src) != 0 || detail::locate(to, dst) != 0) return -1;
    const detail::DirEntry* e = detail::find_last(src, src_table);
    if (!e) return -1;
    detail::DosName form;
    if (!detail::own_form(dst.last, form)) {
        errno = ENOENT;
        return -1;
    }
    if (detail::find_last(dst, dst_table) || errno != ENOENT) {
        errno = EACCES;
        return -1;
    }
    detail::HostFd a = detail::dir_fd(src.dir), b = detail::dir_fd(dst.dir);
    if (!a.ok() || !b.ok()) return -1;
    if (renameat2(a.get(), e->real.data(), b.get(), form.text, RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) errno = EACCES;
        return -1;
    }
    detail::forget_table(src.dir);
    detail::forget_table(dst.dir);
    return 0;
}

}  // namespace dos
