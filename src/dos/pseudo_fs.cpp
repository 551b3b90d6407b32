// What the type of the file system a directory lies on tells: whether it
// is one of the kernel's pseudo file systems, and whether its directories
// list the inodes their files have.
#include <sys/vfs.h>

#include "dos/dos.h"
#include "dos/search_state.h"

namespace dos {

namespace {
// proc, sysfs, devpts, cgroup, cgroup2, debugfs, tracefs, securityfs,
// selinuxfs, configfs, bpf, pstore, efivarfs, fusectl, mqueue, hugetlbfs,
// binfmt_misc, nsfs, autofs (linux/magic.h). devtmpfs reports the type of
// tmpfs; what it holds are devices, which are system entries anyway.
constexpr unsigned long PSEUDO[] = {
    0x9fa0,     0x62656572, 0x1cd1,     0x27e0eb,   0x63677270, 0x64626720, 0x74726163,
    0x73636673, 0xf97cff8c, 0x62656570, 0xcafe4a11, 0x6165676c, 0xde5e81e4, 0x65735543,
    0x19800202, 0x958458f6, 0x42494e4d, 0x6e736673, 0x0187,
};
// ext2/3/4, xfs, btrfs, tmpfs, f2fs: a regular file's inode in its
// directory is the one its status shows, unless a file is mounted over it.
// Not so everywhere: overlayfs and network file systems may list others.
constexpr unsigned long OWN_INODES[] = {0xef53, 0x58465342, 0x9123683e, 0x01021994, 0xf2f52010};
// btrfs lists a subvolume under a device other than its root's: there a
// sub-directory's status is taken as ever.
constexpr unsigned long BTRFS = 0x9123683e;
}  // namespace

bool on_pseudo_fs(const ffblk* blk) {
    const Search* s = blk ? blk->ff_search.get() : nullptr;
    return s && detail::is_pseudo(s->fs_type);
}

namespace detail {

bool is_pseudo(unsigned long type) {
    for (unsigned long pseudo : PSEUDO)
        if (type == pseudo) return true;
    return false;
}

unsigned long fs_type(int fd) {
    struct statfs fs;
    return fstatfs(fd, &fs) == 0 ? static_cast<unsigned long>(fs.f_type) : 0;
}

bool lists_own_inodes(unsigned long type) {
    for (unsigned long own : OWN_INODES)
        if (type == own) return true;
    return false;
}

bool lists_own_directories(unsigned long type) { return type != BTRFS && lists_own_inodes(type); }

}  // namespace detail

}  // namespace dos
