// unlink and rename by DOS name.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/dos_files.h"
#include "platform/dos_host.h"

namespace dos {

namespace detail {

namespace {
// The directory as a descriptor, reached without symbolic links, so that
// the names acted on are the ones that were resolved.
struct DirFd {
    int fd;
    explicit DirFd(const std::string& dir) : fd(open_no_links(dir.c_str(), O_PATH | O_DIRECTORY)) {}
    ~DirFd() {
        if (fd >= 0) close(fd);
    }
};
}  // namespace

int remove_entry(const Location& at, const DirEntry& e, bool regular_only) {
    DirFd dir(at.dir);
    struct stat st;
    if (dir.fd < 0 || fstatat(dir.fd, e.real.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
        errno = EACCES;
        return -1;
    }
    if (regular_only && !S_ISREG(st.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    DosName dos = e.dos;
    if (unlinkat(dir.fd, e.real.c_str(), 0) != 0) return -1;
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
    detail::DirFd a(src.dir), b(dst.dir);
    if (a.fd < 0 || b.fd < 0) return -1;
    if (renameat2(a.fd, e->real.c_str(), b.fd, form.text, RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) errno = EACCES;
        return -1;
    }
    detail::forget_table(src.dir);
    detail::forget_table(dst.dir);
    return 0;
}

}  // namespace dos
