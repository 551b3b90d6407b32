#include <cstdlib>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/excluded_names.h"
#include "engine/walk_state.h"
#include "support/engine_fixture.h"

using namespace dalk;
using namespace engine_test;

namespace {
class Walk : public EngineTest {
protected:
    Walk() {
        SUMMARY = SUMMARY_NAMES;  // one audit line per changed file: the order of the visits
        specs({"*.TXT"});
    }

    // The files named in the audit trail, in order.
    std::vector<std::string> visited() {
        std::vector<std::string> names;
        std::string text = log();
        size_t at = text.find("SiGnIfIcAnT");
        std::istringstream lines(text.substr(text.find('\n', at) + 1));
        for (std::string line; std::getline(lines, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (!line.empty()) names.push_back(line);
        }
        return names;
    }
};

void make_tree() {
    fs::create_directories("A/B/C");
    for (const char* f : {"A/A1.TXT", "A/Z1.TXT", "A/B/B1.TXT", "A/B/Y1.TXT", "A/B/C/C1.TXT"})
        write_file(f, "ABC\n");
}
}  // namespace

TEST_F(Walk, VisitsDepthFirstInEntryOrder) {
    make_tree();
    std::strcpy(PATH, "A");
    run();
    EXPECT_EQ(visited(), (std::vector<std::string>{"A\\A1.TXT", "A\\B\\B1.TXT", "A\\B\\C\\C1.TXT",
                                                   "A\\B\\Y1.TXT", "A\\Z1.TXT"}));
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
    EXPECT_EQ(CNT_FND, 5);
}

TEST_F(Walk, WithoutSubDirectoriesStaysInTheStart) {
    make_tree();
    std::strcpy(PATH, "A");
    std::strcpy(SUBS, "N");
    specs({"*.*"});  // a directory is not matched either
    run();
    EXPECT_EQ(visited(), (std::vector<std::string>{"A\\A1.TXT", "A\\Z1.TXT"}));
}

TEST_F(Walk, EmptyPathSearchesTheCurrentDirectoryRelatively) {
    make_tree();
    run();
    EXPECT_EQ(visited().front(), "A\\A1.TXT");
    EXPECT_EQ(visited().size(), 5u);
}

TEST_F(Walk, AnInvalidStartEndsTheRunAtOnce) {
    make_tree();
    for (const char* path : {"NOPE", "A\\A1.TXT"}) {
        SCOPED_TRACE(path);
        messages().clear();
        std::strcpy(PATH, path);
        run();
        EXPECT_EQ(messages(), std::vector<std::string>{"'Path For Files' is invalid"});
        EXPECT_EQ(log(), "");  // opened, created, and given nothing
        EXPECT_EQ(CNT_FND, 0);
    }
}

TEST_F(Walk, EscBetweenEntriesEndsTheRun) {
    make_tree();
    std::strcpy(PATH, "A");
    // At the first poll after A1.TXT: the one before the next entry.
    EscWhen esc([] { return CNT_FND == 1 && IN == nullptr; });
    kit::set_key_source(&esc);
    run();
    // The trail says that the run did not reach its end.
    EXPECT_EQ(visited(), (std::vector<std::string>{"A\\A1.TXT", "     Stopped: Interrupted."}));
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
    EXPECT_EQ(CNT_FND, 1);
    EXPECT_EQ(test::row_text(20, 25, 32), "1       ");  // the panel keeps its counts
}

// The audit trail being written and the work file left by a file without
// a change both lie in the searched tree and match *.*: neither is read.
TEST_F(Walk, PassesOverTheRunsOwnFiles) {
    specs({"*.*"});
    SR = SR_REPLACE;
    write_file("A.TXT", "nothing here\n");
    write_file("DALK.LOG", "an earlier ABC\n");
    write_file("Z.TXT", "ABC\n");
    run();
    EXPECT_EQ(visited(), std::vector<std::string>{"Z.TXT"});
    EXPECT_EQ(CNT_FND, 2);
    EXPECT_EQ(log().rfind("an earlier ABC\n", 0), 0u);  // appended to, never rewritten
}

// Excluded names are real names, matched as the shell matches a glob,
// files and directories alike (a trailing '/' for directories only); a
// directory excluded is not entered. The start itself is always searched.
TEST_F(Walk, PassesOverTheRealNamesExcluded) {
    specs({"*.*"});
    fs::create_directories("A/node_modules/lib");
    fs::create_directories("A/gen");
    fs::create_directories("A/sub");
    for (const char* f : {"A/keep.txt", "A/app.min.js", "A/node_modules/lib/X.TXT", "A/gen/G.TXT", "A/sub/gen",
                          "A/sub/node_modules"})
        write_file(f, "ABC\n");
    std::strcpy(PATH, "A");
    struct Case {
        std::vector<std::string> globs;
        std::vector<std::string> visited;
    };
    const std::string APP = "A\\APPMIN~1.JS", GEN = "A\\GEN\\G.TXT", KEEP = "A\\KEEP.TXT",
                      LIB = "A\\NODE_M~1\\LIB\\X.TXT", SUB_GEN = "A\\SUB\\GEN", SUB_NM = "A\\SUB\\NODE_M~1";
    const Case cases[] = {
        {{}, {APP, GEN, KEEP, LIB, SUB_GEN, SUB_NM}},
        {{"node_modules"}, {APP, GEN, KEEP, SUB_GEN}},
        {{"node_modules/"}, {APP, GEN, KEEP, SUB_GEN, SUB_NM}},
        {{"*.min.js", "gen"}, {KEEP, LIB, SUB_NM}},
        {{"gen/"}, {APP, KEEP, LIB, SUB_GEN, SUB_NM}},
        {{"[a-k]*"}, {LIB, SUB_NM}},
        {{"*"}, {}},
        // Neither another case nor the DOS name is the real name.
        {{"NODE_MODULES", "NODE_M~1", "APPMIN~1.JS", "*.JS"}, {APP, GEN, KEEP, LIB, SUB_GEN, SUB_NM}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.globs));
        fs::remove("DALK.LOG");
        exclude_names(c.globs);
        run();
        EXPECT_EQ(visited(), c.visited);
        EXPECT_EQ(CNT_FND, static_cast<int64_t>(c.visited.size()));
    }
    // A start inside an excluded directory is searched all the same.
    fs::remove("DALK.LOG");
    exclude_names({"node_modules", "lib"});
    std::strcpy(PATH, "A\\NODE_M~1\\LIB");
    run();
    EXPECT_EQ(visited(), std::vector<std::string>{LIB});
}

// The walk goes as deep as a path can name: with names of one character,
// 249 levels below the start, where a file's name still fits; the first
// directory beyond is named, not searched, and nothing deeper is met.
TEST_F(Walk, DescendsAsDeepAsAPathCanName) {
    std::string dir = ".";
    for (int level = 0; level < 260; ++level) {
        write_file(dir + "/F.TXT", "ABC\n");
        dir += "/D";
        fs::create_directory(dir);
    }
    run();
    EXPECT_EQ(CNT_FND, 250);
    std::string deepest = "D";
    for (int level = 2; level <= 249; ++level) deepest += "\\D";
    const size_t file_name = deepest.size() + std::strlen("\\F.TXT       ");
    ASSERT_TRUE(file_name <= size_t(PATH_SIZE - 1) && file_name + 2 > size_t(PATH_SIZE - 1));
    const std::vector<std::string> names = visited();
    EXPECT_EQ(names.front(), "     Directory not searched (path too long): " + deepest + "\\D");
    EXPECT_EQ(names[1], deepest + "\\F.TXT");  // D comes before F.TXT
    EXPECT_EQ(names.size(), 251u);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Directory not searched (path too long): " + deepest + "\\D",
                                                    "Operation completed"}));
}

// ESC as the answer to a directory's box stops the walk where it is:
// nothing after it is searched, the trail ends with the stop, and no key is
// left behind for whatever reads the keyboard next, also when the box was
// the walk's last step.
TEST_F(Walk, EscAnsweringADirectorysBoxStopsTheWalkThere) {
    std::strcpy(PATH, "T");  // the audit trail outside the tree
    for (const bool file_after : {true, false}) {
        SCOPED_TRACE(file_after ? "a file after it" : "nothing after it");
        fs::remove_all("T");
        fs::remove("DALK.LOG");
        messages().clear();
        std::string dir = "T/D";
        for (int level = 0; level < 260; ++level, dir += "/D") fs::create_directories(dir);
        write_file("T/A.TXT", "ABC\n");
        if (file_after) write_file("T/Z.TXT", "ABC\n");
        stop_answers() = 1;
        run();
        const std::vector<std::string> names = visited();
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[0], "T\\A.TXT");
        EXPECT_EQ(names[1].rfind("     Directory not searched (path too long): T\\D\\D\\", 0), 0u) << names[1];
        EXPECT_EQ(names[2], "     Stopped: Interrupted.");
        EXPECT_EQ(messages().back(), "Operation completed");
        EXPECT_EQ(CNT_FND, 1);
        EXPECT_FALSE(kit::KBMHIT());
    }
}

// A path far beyond the old 63-character buffers is held whole.
TEST_F(Walk, ProcessesFilesOnLongPaths) {
    std::string host = ".", dos;
    for (int level = 0; level < 16; ++level) {
        host += "/ABCDEFGH.IJK";
        dos += (dos.empty() ? "" : "\\") + std::string("ABCDEFGH.IJK");
    }
    fs::create_directories(host);
    write_file(host + "/LAST.TXT", "ABC\n");
    SR = SR_REPLACE;
    run();
    std::string name = dos + "\\LAST.TXT";
    ASSERT_GT(name.size(), 200u);
    EXPECT_EQ(visited(), std::vector<std::string>{name});
    EXPECT_EQ(read_file(host + "/LAST.TXT"), "XYZ\r\n");
}

// Directories are entered through the handle of their parent, so one whose
// real path passes the host's limit of 4,096 bytes is searched like any
// other, and its files are read and rewritten.
TEST_F(Walk, SearchesBeyondTheHostsPathLimit) {
    const std::string name(240, 'd');
    int dir = open(".", O_RDONLY | O_DIRECTORY);
    std::string dos;
    const int levels = 20;
    for (int level = 1; level < levels; ++level) {
        ASSERT_EQ(mkdirat(dir, name.c_str(), 0755), 0);
        int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(dir);
        dir = sub;
        dos += (dos.empty() ? "" : "\\") + std::string("DDDDDD~1");
    }
    int fd = openat(dir, "the-last-file.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(fd, "ABC\n", 4), 4);
    close(fd);
    SR = 1;
    run();
    EXPECT_EQ(visited(), std::vector<std::string>{dos + "\\THE-LA~1.TXT"});
    fd = openat(dir, "the-last-file.txt", O_RDONLY);
    char back[16] = {};
    EXPECT_EQ(read(fd, back, sizeof back), 5);
    EXPECT_STREQ(back, "XYZ\r\n");
    close(fd);
    close(dir);
    EXPECT_GT(name.size() * (levels - 1), 4096u);
}

// A file system mounted on a sub-directory is entered in Search too, where
// the walk takes a directory as its parent lists it: the inode it covers,
// not that of the root mounted over it.
TEST_F(Walk, EntersAFileSystemMountedInTheTree) {
    fs::create_directories("A/MNT");
    write_file("A/A1.TXT", "ABC\n");
    if (mount("tmpfs", "A/MNT", "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
    write_file("A/MNT/M1.TXT", "ABC\n");
    std::strcpy(PATH, "A");
    run();
    umount2("A/MNT", MNT_DETACH);
    EXPECT_EQ(visited(), (std::vector<std::string>{"A\\A1.TXT", "A\\MNT\\M1.TXT"}));
}

// btrfs lists a subvolume in its parent under another device than its root
// has: Search enters it all the same (where btrfs can be made here).
TEST_F(Walk, EntersABtrfsSubvolume) {
    fs::create_directories("A");
    const std::string image = fs::absolute("btrfs.img");
    const std::string make = "truncate -s 128M " + image + " && mkfs.btrfs -q " + image +
                             " >/dev/null 2>&1 && mount -o loop " + image + " A 2>/dev/null";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no btrfs here";
    bool made = std::system("btrfs -q subvolume create A/SUBVOL >/dev/null 2>&1") == 0;
    if (made) {
        write_file("A/A1.TXT", "ABC\n");
        write_file("A/SUBVOL/S1.TXT", "ABC\n");
        std::strcpy(PATH, "A");
        run();
    }
    umount2("A", MNT_DETACH);
    ASSERT_TRUE(made);
    EXPECT_EQ(visited(), (std::vector<std::string>{"A\\A1.TXT", "A\\SUBVOL\\S1.TXT"}));
}

// Directories of the kernel's pseudo file systems hold its settings and
// state, not files: a start there searches nothing, and one met below the
// start (a proc mounted in the tree, where the test may mount one) is
// passed over like a system entry.
TEST_F(Walk, PassesOverPseudoFileSystems) {
    specs({"*.*"});
    std::strcpy(SUBS, "N");
    for (const char* start : {"C:\\PROC", "C:\\SYS\\KERNEL"}) {
        SCOPED_TRACE(start);
        messages().clear();
        std::strcpy(PATH, start);
        run();
        EXPECT_EQ(CNT_FND, 0);
        EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
    }
    write_file("A.TXT", "ABC\n");
    fs::create_directory("KERNEL");
    if (mount("proc", "KERNEL", "proc", 0, nullptr) != 0) GTEST_SKIP() << "proc cannot be mounted here";
    std::strcpy(SUBS, "Y");
    PATH[0] = '\0';
    fs::remove("DALK.LOG");
    run();
    umount2("KERNEL", MNT_DETACH);
    EXPECT_EQ(CNT_FND, 1);
    EXPECT_EQ(visited(), std::vector<std::string>{"A.TXT"});
}
