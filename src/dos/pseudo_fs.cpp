// Directories of the kernel's pseudo file systems, told by the type of
// the file system the directory lies on.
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
}  // namespace

bool on_pseudo_fs(const ffblk* blk) {
    const Search* s = blk ? blk->ff_search.get() : nullptr;
    struct statfs fs;
    if (!s || fstatfs(s->dirfd, &fs) != 0) return false;
    for (unsigned long type : PSEUDO)
        if (static_cast<unsigned long>(fs.f_type) == type) return true;
    return false;
}

}  // namespace dos
