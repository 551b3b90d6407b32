// DOS paths resolved on a real tree: relative, rooted, drive paths, trailing
// blanks, aliases, "." and "..", and what never resolves.
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dos.h"
#include "support/temp_tree.h"

namespace {

class DosPath : public ::testing::Test {
protected:
    test::TempTree tree;
    void SetUp() override {
        tree.write("NOTES.TXT", "upper");
        tree.write("notes.txt", "lower");
        tree.mkdir("Sub Dir");
        tree.write("Sub Dir/inner.txt", "inner");
        tree.mkdir("Sub Dir/Deeper");
        tree.write("Sub Dir/Deeper/deep.txt", "deep");
        ASSERT_EQ(symlink("Sub Dir", tree.host("linkdir").c_str()), 0);
        ASSERT_EQ(symlink("NOTES.TXT", tree.host("linkfile").c_str()), 0);
    }
};

TEST_F(DosPath, ResolvesByDosName) {
    const std::string root = tree.dos();  // C:\...
    const std::string rooted = root.substr(2);  // \...
    struct Case {
        std::string path;
        const char* bytes;
    } cases[] = {
        {"NOTES.TXT", "upper"},
        {"notes.txt", "upper"},  // letters typed in either case
        {"NOTES~1.TXT", "lower"},
        {"NOTES.TXT   ", "upper"},  // trailing blanks as the walk builds names
        {"SUBDIR~1\\INNER.TXT", "inner"},
        {"SUBDIR~1   \\INNER.TXT   ", "inner"},
        {"SUBDIR~1/INNER.TXT", "inner"},
        {"SUBDIR~1\\DEEPER\\DEEP.TXT", "deep"},
        {"C:SUBDIR~1\\INNER.TXT", "inner"},  // the current directory of drive C:
        {"c:NOTES.TXT", "upper"},
        {root + "\\NOTES~1.TXT", "lower"},
        {rooted + "\\SUBDIR~1\\INNER.TXT", "inner"},
        {".\\NOTES.TXT", "upper"},
        {"SUBDIR~1\\..\\NOTES.TXT", "upper"},
        {"SUBDIR~1\\.\\DEEPER\\..\\INNER.TXT", "inner"},
        {"SUBDIR~1\\\\INNER.TXT", "inner"},
    };
    for (const Case& c : cases) EXPECT_EQ(test::read_dos(c.path), c.bytes) << c.path;
}

TEST_F(DosPath, WhatDoesNotResolve) {
    const char* cases[] = {
        "D:NOTES.TXT",        // no such drive
        "D:\\",
        "A:\\NOTES.TXT",
        "NOPE\\NOTES.TXT",    // missing directory
        "NOTES.TXT\\X",       // a file is no directory
        "LINKDIR\\INNER.TXT", // a link to a directory is not entered
        "LINKFILE",           // nor is a link to a file opened
        "Sub Dir\\inner.txt", // the real long name is not a DOS name
        "SUBDIR~2\\INNER.TXT",
        "C:\\..\\",
        "   \\NOTES.TXT",
        "",
        "C:",
        "SUBDIR~1",           // a directory is not opened as a file
    };
    for (const char* path : cases) {
        errno = 0;
        EXPECT_EQ(dos::fopen(path, "r"), nullptr) << path;
        EXPECT_NE(errno, 0) << path;
    }
    errno = 0;
    dos::fopen("D:\\X.TXT", "w");
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    dos::fopen("NOPE\\X.TXT", "w");
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(DosPath, RootOfDriveC) {
    dos::ffblk blk;
    ASSERT_EQ(dos::findfirst("C:\\*.*", &blk, dos::FA_DIREC), 0);
    EXPECT_STRNE(blk.ff_name, ".");  // the root has no "." and ".."
    ASSERT_EQ(dos::findfirst("\\..\\*.*", &blk, dos::FA_DIREC), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(DosPath, SeesChangesMadeBesideIt) {
    EXPECT_EQ(test::read_dos("LATE.TXT"), "<none>");
    tree.write("late.txt", "late");  // right after the directory was read
    EXPECT_EQ(test::read_dos("LATE.TXT"), "late");
    ASSERT_EQ(::unlink(tree.host("late.txt").c_str()), 0);
    EXPECT_EQ(test::read_dos("LATE.TXT"), "<none>");
    // A new name that sorts first takes the first alias number.
    tree.write("notes.TXT", "middle");
    EXPECT_EQ(test::read_dos("NOTES~1.TXT"), "middle");
    EXPECT_EQ(test::read_dos("NOTES~2.TXT"), "lower");
}

// What this program creates and removes in a directory it has read keeps
// that directory's table up to date without a second reading: a new name
// takes its place in DOS order, a removed one is gone, and one made again
// under the same name is back.
TEST(DosOwnChanges, KeepTheDirectoryTableInOrder) {
    test::TempTree tree;
    tree.write("b.txt", "b");
    tree.write("d.txt", "d");
    // The directory older than its reading, the table then kept: the clock
    // that stamps the file system's changes past the directory's last one.
    struct stat st;
    ASSERT_EQ(::stat(tree.host(".").c_str(), &st), 0);
    const timespec last = st.st_ctim;  // never before the last change of its names
    for (timespec now{};;) {
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > last.tv_sec || (now.tv_sec == last.tv_sec && now.tv_nsec > last.tv_nsec)) break;
    }
    auto listing = [] { return test::names(test::search("*.*", 0)); };
    auto make = [](const char* name) { ASSERT_EQ(dos::fclose(dos::fopen(name, "w")), 0); };
    EXPECT_EQ(listing(), (std::vector<std::string>{"B.TXT", "D.TXT"}));
    make("C.TXT");
    make("A.TXT");
    EXPECT_EQ(listing(), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    ASSERT_EQ(dos::unlink("C.TXT"), 0);
    EXPECT_EQ(listing(), (std::vector<std::string>{"A.TXT", "B.TXT", "D.TXT"}));
    EXPECT_EQ(test::read_dos("C.TXT"), "<none>");
    make("C.TXT");
    EXPECT_EQ(listing(), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "D.TXT"}));
    EXPECT_EQ(test::read_dos("C.TXT"), "");
    EXPECT_EQ(test::read_dos("D.TXT"), "d");
}

// A path of exact 8.3 names is looked up by the host itself, afresh at
// every open: a directory renamed, replaced, or replaced by a symbolic link
// between two opens is seen as the directory tables would see it, and
// nothing but a regular file is ever opened under such a name.
TEST_F(DosPath, ExactNamesAfterTheTreeChanged) {
    tree.mkdir("SUB");
    tree.write("SUB/A.TXT", "one");
    EXPECT_EQ(test::read_dos("SUB\\A.TXT", "r"), "one");
    ASSERT_EQ(::rename(tree.host("SUB").c_str(), tree.host("OLD").c_str()), 0);
    tree.mkdir("SUB");
    tree.write("SUB/A.TXT", "two");
    EXPECT_EQ(test::read_dos("SUB\\A.TXT", "r"), "two");
    EXPECT_EQ(test::read_dos("OLD\\A.TXT", "r"), "one");
    ASSERT_EQ(::rename(tree.host("SUB").c_str(), tree.host("NEW").c_str()), 0);
    ASSERT_EQ(symlink("OLD", tree.host("SUB").c_str()), 0);
    EXPECT_EQ(test::read_dos("SUB\\A.TXT", "r"), "<none>");
    ASSERT_EQ(::unlink(tree.host("OLD/A.TXT").c_str()), 0);
    ASSERT_EQ(symlink("../NEW/A.TXT", tree.host("OLD/A.TXT").c_str()), 0);
    EXPECT_EQ(test::read_dos("OLD\\A.TXT", "r"), "<none>");
    ASSERT_EQ(mkfifo(tree.host("NEW/P.TXT").c_str(), 0644), 0);
    alarm(10);  // a FIFO that blocked would hang here
    errno = 0;
    EXPECT_EQ(dos::fopen("NEW\\P.TXT", "r"), nullptr);
    EXPECT_EQ(errno, EACCES);
    alarm(0);
    EXPECT_EQ(test::read_dos("NEW\\A.TXT", "r"), "two");
}

}  // namespace
