/*
 * Checks on real files how a private folder is opened and how a file in it is created, extended
 * and opened. The steps of a test build on each other, so their order matters: the final size
 * counts the bytes of the earlier appends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "dos/own_dir.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

TEST(OwnDir, MakesItsPathPrivateAndRefusesALinkOrAnotherUsersFolder) {
    test::ScratchDir scratch("dalk-own-");
    const fs::path made = scratch.path() / "state" / "dalk";
    dos::OwnDir dir;
    ASSERT_EQ(dir.open_path(made.string(), true), 0);
    struct stat st;
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Opened again after someone loosened it: private again.
    chmod(made.c_str(), 0775);
    // The flag is false here, yet the folder's mode is still put right; the flag decides whether
    // missing folders are made.
    ASSERT_EQ(dir.open_path(made.string(), false), 0);
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const fs::path link = scratch.path() / "link";
    fs::create_directory_symlink(made, link);
    EXPECT_NE(dir.open_path(link.string(), false), 0) << "a link as the last component";
    // The host follows link to state/dalk, and ".." from there is state, so the path ends at the
    // same folder as before.
    EXPECT_EQ(dir.open_path((link / "..").string() + "/dalk", false), 0) << "a link above it is the user's own";

    const fs::path theirs = scratch.path() / "theirs";
    fs::create_directory(theirs);
    // Giving a folder to another user takes root, so other users skip this check.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_NE(dir.open_path(theirs.string(), false), 0);
        EXPECT_EQ(errno, EPERM);
    }
    EXPECT_NE(dir.open_path((scratch.path() / "none").string(), false), 0);
    EXPECT_EQ(errno, ENOENT);
}

TEST(OwnFile, IsMadeExclusivelyAndAFailedAppendIsTakenBack) {
    test::ScratchDir scratch("dalk-own-file-");
    dos::OwnDir dir;
    ASSERT_EQ(dir.open_path(scratch.path().string(), false), 0);
    dos::OwnFile f;
    ASSERT_EQ(f.create(dir, "index"), 0);
    EXPECT_NE(dos::OwnFile().create(dir, "index"), 0);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(f.append("one\n", 4), 0);
    const fs::path source = scratch.path() / "source";
    test::write_file(source, "the original bytes\n");
    struct stat st;
    ASSERT_EQ(stat(source.c_str(), &st), 0);
    dos::Stream* s = dos::frewrite_host(source.c_str(), st.st_dev, st.st_ino);
    ASSERT_NE(s, nullptr);
    std::string seen;
    const auto add = [&seen](const char* bytes, size_t n) { seen.append(bytes, n); };
    // The source has 19 bytes, which after the 4 of "one\n" make the 23 expected below, once the
    // longer copy has failed.
    ASSERT_EQ(f.append_copy(s, 19, add), 0);
    EXPECT_EQ(f.content(100), "one\nthe original bytes\n");
    EXPECT_EQ(seen, "the original bytes\n");
    EXPECT_NE(f.append_copy(s, 50, add), 0) << "the source is shorter";
    EXPECT_EQ(f.size(), 23) << "cut back";
    dos::fclose(s);
    // The link's target exists and is a regular file, so the refusal is due to the link itself.
    fs::create_symlink(scratch.path() / "source", scratch.path() / "planted");
    EXPECT_NE(dos::OwnFile().open(dir, "planted", false), 0);
}
