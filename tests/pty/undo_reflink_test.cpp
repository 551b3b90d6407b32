// On a file system that makes reflink clones (btrfs, in a loop-mounted
// image made for the test; skipped where none can be made), a large file's
// original in the undo journal is a clone: it holds the very blocks the
// file held before its rewrite, none copied, and the undo puts it back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pty/command_run.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using test::read_file;
using test::write_file;

// Where on the disk a file's extents lie (their physical starts), its
// data written out first.
std::vector<uint64_t> extents(const fs::path& file) {
    std::vector<uint64_t> starts;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return starts;
    constexpr unsigned MAX = 256;
    std::vector<char> room(sizeof(fiemap) + MAX * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(room.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = MAX;
    if (ioctl(fd, FS_IOC_FIEMAP, map) == 0)
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) starts.push_back(map->fm_extents[i].fe_physical);
    close(fd);
    return starts;
}

class Reflink : public ::testing::Test {
protected:
    void SetUp() override {
        image = scratch.path() / "btrfs.img";
        mounted = scratch.path() / "disk";
        fs::create_directory(mounted);
        const std::string make = "truncate -s 256M '" + image.string() + "' && mkfs.btrfs -q '" + image.string() +
                                 "' >/dev/null 2>&1 && mount -o loop '" + image.string() + "' '" + mounted.string() +
                                 "' 2>/dev/null";
        if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no btrfs on a loop device here";
        is_mounted = true;
    }
    void TearDown() override {
        if (is_mounted) umount2(mounted.c_str(), MNT_DETACH);
    }

    test::ScratchDir scratch{"dalk-reflink-"};
    fs::path image, mounted;
    bool is_mounted = false;
};

}  // namespace

TEST_F(Reflink, ALargeFilesOriginalIsACloneOfItsBlocks) {
    const fs::path tree = mounted / "tree", state = mounted / "state";
    fs::create_directories(tree);
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "line " + std::to_string(i) + (i % 9 ? " as it is\n" : " with ABC\n");
    write_file(tree / "BIG.TXT", text);
    const std::vector<uint64_t> before = extents(tree / "BIG.TXT");
    ASSERT_FALSE(before.empty());
    const std::vector<std::string> env = {"XDG_STATE_HOME=" + state.string()};
    pty::Finished f = pty::run_command(
        {"--run", "--spec=*.TXT", "--search=ABC", "--new=XYZ", "--action=replace", "--audit="}, tree.string(), {}, env);
    ASSERT_EQ(f.code, 0) << f.err;
    fs::path kept;
    for (const auto& e : fs::recursive_directory_iterator(state / "dalk" / "undo"))
        if (e.path().filename() == "file-1") kept = e.path();
    ASSERT_FALSE(kept.empty()) << "the original has a file of its own";
    EXPECT_EQ(extents(kept), before) << "the journal's copy holds the file's old blocks";
    EXPECT_NE(extents(tree / "BIG.TXT"), before) << "the file was written anew";
    f = pty::run_command({"--undo"}, ".", {}, env);
    EXPECT_EQ(f.code, 0) << f.err;
    EXPECT_EQ(read_file(tree / "BIG.TXT"), text);
}
