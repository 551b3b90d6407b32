// findfirst/findnext on real trees: attributes, what attribute 0x10 returns,
// "." and "..", errors, the fields of the search record, a large directory.
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dos/dos.h"
#include "support/temp_tree.h"

namespace {

using test::Found;
using dos::FA_ARCH, dos::FA_DIREC, dos::FA_HIDDEN, dos::FA_RDONLY, dos::FA_SYSTEM;

class DosSearch : public ::testing::Test {
protected:
    test::TempTree tree;
    void SetUp() override {
        tree.write("a.txt", "12345");
        tree.write("ro.txt", "r", 0444);
        tree.write(".hidden", "h");
        tree.mkdir("sub");
        tree.mkdir("ro dir", 0555);
        tree.mkdir("sub/empty");
        tree.write("sub/in.txt", "in");
        ASSERT_EQ(mkfifo(tree.host("pipe").c_str(), 0644), 0);
        ASSERT_EQ(symlink("a.txt", tree.host("tofile").c_str()), 0);
        ASSERT_EQ(symlink("sub", tree.host("todir").c_str()), 0);
        ASSERT_EQ(symlink("loop", tree.host("loop").c_str()), 0);
        ASSERT_EQ(symlink("/", tree.host("out").c_str()), 0);
    }
};

TEST_F(DosSearch, DirectoriesAndNormalFilesOnly) {
    EXPECT_EQ(test::search("*.*", FA_DIREC),
              (std::vector<Found>{{".", FA_DIREC},
                                  {"..", FA_DIREC},
                                  {"A.TXT", FA_ARCH},
                                  {"RO.TXT", FA_RDONLY | FA_ARCH},
                                  {"RODIR~1", FA_RDONLY | FA_DIREC},
                                  {"SUB", FA_DIREC}}));
    // Without the directory bit: normal files alone.
    EXPECT_EQ(test::names(test::search("*.*", 0)), (std::vector<std::string>{"A.TXT", "RO.TXT"}));
}

TEST_F(DosSearch, HiddenAndSystemEntriesWhenAskedFor) {
    EXPECT_EQ(test::search("*.*", FA_HIDDEN | FA_SYSTEM),
              (std::vector<Found>{{"A.TXT", FA_ARCH},
                                  {"HIDDEN~1", FA_HIDDEN | FA_ARCH},
                                  {"LOOP", FA_SYSTEM},
                                  {"OUT", FA_SYSTEM},
                                  {"PIPE", FA_SYSTEM},
                                  {"RO.TXT", FA_RDONLY | FA_ARCH},
                                  {"TODIR", FA_SYSTEM},
                                  {"TOFILE", FA_SYSTEM}}));
}

TEST_F(DosSearch, LinksAndFifosAreNeverEnteredNorOpened) {
    alarm(10);  // a FIFO that blocked would hang here
    for (const char* mode : {"r", "rb", "w", "at", "wx"}) {
        for (const char* name : {"PIPE", "TOFILE", "LOOP", "OUT", "TODIR"})
            EXPECT_EQ(dos::fopen(name, mode), nullptr) << name << " " << mode;
    }
    alarm(0);
    EXPECT_EQ(tree.read("a.txt"), "12345");  // not emptied through the link
    for (const char* pattern : {"TODIR\\*.*", "LOOP\\*.*", "OUT\\*.*"}) {
        dos::ffblk blk;
        EXPECT_EQ(dos::findfirst(pattern, &blk, FA_DIREC), -1) << pattern;
        EXPECT_EQ(errno, ENOENT);
    }
    int h;
    EXPECT_NE(dos::_dos_open("PIPE", 1, &h), 0);
}

TEST_F(DosSearch, DotEntriesComeFirstInEveryDirectoryButTheRoot) {
    EXPECT_EQ(test::names(test::search("SUB\\*.*", FA_DIREC)),
              (std::vector<std::string>{".", "..", "EMPTY", "IN.TXT"}));
    // A directory without entries of its own still has "." and "..", so only
    // a pattern that they do not match finds nothing at all.
    EXPECT_EQ(test::names(test::search("SUB\\EMPTY\\*.*", FA_DIREC)),
              (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(test::names(test::search("SUB\\EMPTY\\*.*", 0)), std::vector<std::string>{});
    dos::ffblk blk;
    errno = 0;
    EXPECT_EQ(dos::findfirst("SUB\\EMPTY\\*.TXT", &blk, FA_DIREC), -1);
    EXPECT_EQ(errno, ENOENT);
    // "." and ".." are what they name.
    struct stat sub, top;
    ASSERT_EQ(stat(tree.host("sub").c_str(), &sub), 0);
    ASSERT_EQ(stat(tree.path().c_str(), &top), 0);
    ASSERT_EQ(dos::findfirst("SUB\\*.*", &blk, FA_DIREC), 0);
    EXPECT_EQ(blk.ff_ino, sub.st_ino);
    ASSERT_EQ(dos::findnext(&blk), 0);
    EXPECT_EQ(blk.ff_ino, top.st_ino);
    // A sub-directory entered from its parent's search has none of them.
    ASSERT_EQ(dos::findfirst("SUB", &blk, FA_DIREC), 0);
    dos::ffblk in;
    std::vector<std::string> inside;
    for (int r = dos::findfirst_in(&blk, "*.*", &in, FA_DIREC); r == 0; r = dos::findnext(&in))
        inside.push_back(in.ff_name);
    EXPECT_EQ(inside, (std::vector<std::string>{"EMPTY", "IN.TXT"}));
}

TEST_F(DosSearch, Patterns) {
    struct Case {
        std::string pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"?.TXT", {"A.TXT"}},
        {"*.TXT", {"A.TXT", "RO.TXT"}},
        {"a.txt", {"A.TXT"}},
        {"A.TXT   ", {"A.TXT"}},
        {"*", {".", "..", "RODIR~1", "SUB"}},
        {"S*", {"SUB"}},
        {"SUB", {"SUB"}},  // a directory found by its name in its parent
        {"SUB\\I?.*", {"IN.TXT"}},
        {"C:SUB\\*.TXT", {"IN.TXT"}},
        {(tree.dos() + "\\*.TXT"), {"A.TXT", "RO.TXT"}},
    };
    for (const Case& c : cases) EXPECT_EQ(test::names(test::search(c.pattern, FA_DIREC)), c.names) << c.pattern;
}

TEST_F(DosSearch, Failures) {
    dos::ffblk blk;
    for (const char* pattern : {"NOPE\\*.*", "*.XYZ", "A.TXT\\*.*", "D:\\*.*", "SUB\\", "S*\\*.*"}) {
        errno = 0;
        EXPECT_EQ(dos::findfirst(pattern, &blk, FA_DIREC), -1) << pattern;
        EXPECT_EQ(errno, ENOENT) << pattern;
    }
    // After the last entry, and on a record that never searched.
    ASSERT_EQ(dos::findfirst("A.TXT", &blk, 0), 0);
    EXPECT_EQ(dos::findnext(&blk), -1);
    EXPECT_EQ(dos::findnext(&blk), -1);
    dos::ffblk fresh;
    EXPECT_EQ(dos::findnext(&fresh), -1);
}

TEST_F(DosSearch, UnreadableDirectoryGivesItsError) {
    tree.mkdir("locked", 0);
    ASSERT_EQ(chmod(tree.path().c_str(), 0755), 0);
    pid_t child = fork();
    if (child == 0) {  // as an ordinary user: root reads every directory
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        dos::ffblk blk;
        int r = dos::findfirst("LOCKED\\*.*", &blk, FA_DIREC);
        _exit(r == -1 && errno == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A sub-directory entered through its parent's handle: one that cannot be
// read, or may be listed but not searched (whose entries could be neither
// looked at nor opened), gives EACCES; one with nothing to search, or gone,
// or with something else under its name now, ENOENT.
TEST_F(DosSearch, ASubDirectoryThatCannotBeSearchedGivesItsError) {
    tree.mkdir("locked", 0);
    tree.mkdir("listonly", 0444);
    tree.write("listonly/x.txt", "x");
    tree.mkdir("gone");
    tree.mkdir("now link");
    ASSERT_EQ(chmod(tree.path().c_str(), 0777), 0);
    pid_t child = fork();
    if (child == 0) {  // as an ordinary user: root reads and searches every directory
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const struct {
            const char* name;
            int error;
        } cases[] = {{"GONE", ENOENT}, {"LISTONLY", EACCES}, {"LOCKED", EACCES}, {"NOWLIN~1", ENOENT},
                     {"SUB", 0}, {"SUB\\EMPTY", ENOENT}};
        int failed = 0;
        for (const auto& c : cases) {
            dos::ffblk parent, sub;
            std::string dir = c.name, last = dir.substr(dir.rfind('\\') + 1);
            std::string up = dir.size() > last.size() ? dir.substr(0, dir.size() - last.size()) : "";
            if (dos::findfirst((up + last).c_str(), &parent, FA_DIREC) != 0) _exit(3);
            if (last == "GONE") rmdir(tree.host("gone").c_str());
            if (last == "NOWLIN~1" && (rmdir(tree.host("now link").c_str()) != 0 || symlink("sub", tree.host("now link").c_str()) != 0))
                _exit(4);
            errno = 0;
            int r = dos::findfirst_in(&parent, "*.*", &sub, FA_DIREC);
            if (r != (c.error ? -1 : 0) || (c.error && errno != c.error)) failed |= 1 << (&c - cases);
        }
        _exit(10 + failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 10) << "bits of the cases that failed, from 10";
}

TEST_F(DosSearch, RecordFields) {
    struct tm when = {};
    when.tm_year = 101;  // 2001-02-03 04:05:06 local time
    when.tm_mon = 1;
    when.tm_mday = 3;
    when.tm_hour = 4;
    when.tm_min = 5;
    when.tm_sec = 6;
    when.tm_isdst = -1;
    timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.host("a.txt").c_str(), times, 0), 0);
    timespec old[2] = {{315532800 - 86400 * 400, 0}, {315532800 - 86400 * 400, 0}};  // 1978
    ASSERT_EQ(utimensat(AT_FDCWD, tree.host("ro.txt").c_str(), old, 0), 0);

    dos::ffblk blk;
    ASSERT_EQ(dos::findfirst("A.TXT", &blk, 0), 0);
    EXPECT_EQ(blk.ff_fsize, 5);
    EXPECT_EQ(blk.ff_fdate, (21 << 9) | (2 << 5) | 3);
    EXPECT_EQ(blk.ff_ftime, (4 << 11) | (5 << 5) | 3);
    struct stat st;
    ASSERT_EQ(lstat(tree.host("a.txt").c_str(), &st), 0);
    EXPECT_EQ(blk.ff_dev, st.st_dev);
    EXPECT_EQ(blk.ff_ino, st.st_ino);
    ASSERT_EQ(dos::findfirst("RO.TXT", &blk, 0), 0);
    EXPECT_EQ(blk.ff_fdate, (1 << 5) | 1);  // before 1980: the first day DOS knows
    EXPECT_EQ(blk.ff_ftime, 0);
    ASSERT_EQ(dos::findfirst("SUB", &blk, FA_DIREC), 0);
    EXPECT_EQ(blk.ff_fsize, 0);
}

// A search that leaves the status of files and directories to their
// opening or entering returns the same entries, in the same order, under
// the same names and with the same identity; only the read-only bit, the
// size and the time are not taken ("." and ".." are as ever) until a file
// is opened.
TEST_F(DosSearch, StatusAtOpenListsTheSameEntries) {
    ASSERT_EQ(link(tree.host("a.txt").c_str(), tree.host("b.txt").c_str()), 0);  // two names
    dos::ffblk full, listed;
    int a = dos::findfirst("*.*", &full, FA_DIREC | FA_HIDDEN);
    int b = dos::findfirst("*.*", &listed, FA_DIREC | FA_HIDDEN | dos::FIND_STATUS_AT_OPEN);
    int files = 0, dirs = 0, links = 0;
    for (; a == 0 && b == 0; a = dos::findnext(&full), b = dos::findnext(&listed)) {
        SCOPED_TRACE(full.ff_name);
        EXPECT_STREQ(listed.ff_name, full.ff_name);
        EXPECT_EQ(listed.ff_dev, full.ff_dev);
        EXPECT_EQ(listed.ff_ino, full.ff_ino);
        const bool dot = full.ff_name[0] == '.';
        EXPECT_EQ(listed.ff_attrib, dot ? full.ff_attrib : full.ff_attrib & ~FA_RDONLY);
        if (dot) continue;
        if (full.ff_attrib & FA_DIREC) {
            ++dirs;
            // Entered as listed, it is the very directory found.
            dos::ffblk in_full, in_listed;
            int x = dos::findfirst_in(&full, "*.*", &in_full, FA_DIREC);
            EXPECT_EQ(dos::findfirst_in(&listed, "*.*", &in_listed, FA_DIREC), x);
            if (x == 0) {
                EXPECT_STREQ(in_listed.ff_name, in_full.ff_name);
            }
            continue;
        }
        ++files;
        EXPECT_EQ(listed.ff_fsize, 0);
        dos::Stream* s = dos::fopen_found(&listed, "rb", true);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(dos::same_file(s, &full));
        dos::fclose(s);
        // Opened, its record is the one its status gives.
        EXPECT_EQ(listed.ff_attrib, full.ff_attrib);
        EXPECT_EQ(listed.ff_fsize, full.ff_fsize);
        EXPECT_EQ(listed.ff_ftime, full.ff_ftime);
        EXPECT_EQ(listed.ff_fdate, full.ff_fdate);
        EXPECT_EQ(listed.ff_nlink, full.ff_nlink);
        EXPECT_EQ(listed.ff_ino, full.ff_ino);
        links = std::max(links, int(listed.ff_nlink));
    }
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
    EXPECT_GE(files, 3);
    EXPECT_GE(dirs, 2);
    EXPECT_EQ(links, 2);
}

TEST_F(DosSearch, SearchesStayIndependent) {
    // Searches at two levels, as the walk keeps them, interleaved.
    dos::ffblk top, sub;
    std::vector<std::string> seen;
    for (int r = dos::findfirst("*.*", &top, FA_DIREC); r == 0; r = dos::findnext(&top)) {
        seen.push_back(top.ff_name);
        if (std::string(top.ff_name) == "SUB")
            for (int q = dos::findfirst("SUB\\*.*", &sub, 0); q == 0; q = dos::findnext(&sub))
                seen.push_back(std::string("SUB\\") + sub.ff_name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "A.TXT", "RO.TXT", "RODIR~1", "SUB",
                                              "SUB\\IN.TXT"}));
}

// What a search found is entered and opened through the directory's handle:
// the very entry found, while its DOS name still stands for it; a name that
// has come to stand for something else, or nothing, fails with ENOENT. A
// file opened only to be read is the very file found, under whatever name.
TEST_F(DosSearch, EntersAndOpensTheVeryEntriesFound) {
    struct Case {
        const char* name;
        const char* entry;  // the DOS name found in the top directory
        void (*change)(const test::TempTree&);
        bool still_there;
        bool read_as_found = still_there;  // opened without still_named
    } cases[] = {
        {"unchanged", "SUB", [](const test::TempTree&) {}, true},
        {"renamed away", "SUB",
         [](const test::TempTree& t) { ASSERT_EQ(::rename(t.host("sub").c_str(), t.host("gone").c_str()), 0); },
         false},
        {"replaced", "SUB", [](const test::TempTree& t) {
             ASSERT_EQ(::rename(t.host("sub").c_str(), t.host("gone").c_str()), 0);
             t.mkdir("sub");
         }, false},
        {"alias moved", "RODIR~1", [](const test::TempTree& t) { t.mkdir("ro a"); }, false},
        {"a name added beside it", "SUB", [](const test::TempTree& t) { t.mkdir("sub2"); }, true},
        {"file unchanged", "A.TXT", [](const test::TempTree&) {}, true},
        {"file replaced", "A.TXT", [](const test::TempTree& t) {
             t.write("new", "other");
             ASSERT_EQ(::rename(t.host("new").c_str(), t.host("a.txt").c_str()), 0);
         }, false},
        {"file removed", "A.TXT",
         [](const test::TempTree& t) { ASSERT_EQ(::unlink(t.host("a.txt").c_str()), 0); }, false},
        {"file alias moved", "LONGNA~1.TXT", [](const test::TempTree& t) { t.write("longname1.txt", "1"); },
         false, true},
    };
    // The same when a file's status is left to its opening.
    for (int status : {0, dos::FIND_STATUS_AT_OPEN})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (status ? ", status at open" : ""));
        test::TempTree t;
        t.write("a.txt", "12345");
        t.mkdir("sub");
        t.write("sub/in.txt", "in");
        t.mkdir("ro dir");
        t.write("longname2.txt", "2");
        dos::ffblk top, sub;
        int r = dos::findfirst("*.*", &top, FA_DIREC | status);
        while (r == 0 && std::string(top.ff_name) != c.entry) r = dos::findnext(&top);
        ASSERT_EQ(r, 0);
        c.change(t);
        errno = 0;
        if (top.ff_attrib & FA_DIREC) {
            r = dos::findfirst_in(&top, "*.*", &sub, 0);
            EXPECT_EQ(r, c.still_there ? 0 : -1);
            if (c.still_there && std::string(c.entry) == "SUB") {
                EXPECT_STREQ(sub.ff_name, "IN.TXT");
            }
        } else {
            for (bool still_named : {true, false}) {
                dos::Stream* s = dos::fopen_found(&top, "rb", still_named);
                EXPECT_EQ(s != nullptr, still_named ? c.still_there : c.read_as_found) << still_named;
                if (s) dos::fclose(s);
            }
        }
        if (!c.still_there) {
            EXPECT_EQ(errno, ENOENT);
        }
    }
}

// The host path of an entry found: its directory's real path, then its own
// real name (not its DOS name), in a sub-directory and in the root alike.
TEST_F(DosSearch, HostPathOfTheEntryFound) {
    tree.mkdir("sub/a long directory");
    tree.write("sub/a long directory/lower case.txt", "x");
    dos::ffblk sub, deep, file;
    ASSERT_EQ(dos::findfirst("SUB", &sub, FA_DIREC), 0);
    ASSERT_EQ(dos::findfirst_in(&sub, "*.*", &deep, FA_DIREC), 0);
    while (!(deep.ff_attrib & FA_DIREC)) ASSERT_EQ(dos::findnext(&deep), 0);
    ASSERT_EQ(dos::findfirst_in(&deep, "*.*", &file, 0), 0);
    char path[512];
    dos::found_host_path(&file, path, sizeof path);
    EXPECT_EQ(std::string(path), tree.host("sub/a long directory/lower case.txt"));
    dos::found_host_path(&sub, path, sizeof path);
    EXPECT_EQ(std::string(path), tree.host("sub"));
    dos::found_host_path(&file, path, 10);  // cut to the room given
    EXPECT_EQ(std::string(path), tree.host("").substr(0, 9));

    dos::ffblk root;
    ASSERT_EQ(dos::findfirst("C:\\*.*", &root, FA_DIREC), 0);
    dos::found_host_path(&root, path, sizeof path);
    EXPECT_EQ(std::string(path), std::string("/") + dos::ff_real(&root));
}

// Rewriting a file found: only the very file found, unchanged since it was
// read (the stamp taken at its opening), and only a writable one.
TEST_F(DosSearch, RewritesOnlyTheFileFoundAsItWasRead) {
    struct Case {
        const char* name;
        void (*change)(const test::TempTree&);
        int error;  // 0: rewritten
    } cases[] = {
        {"unchanged", [](const test::TempTree&) {}, 0},
        {"grown", [](const test::TempTree& t) { t.write("a.txt", "123456"); }, EBUSY},
        {"read-only", [](const test::TempTree& t) { ASSERT_EQ(chmod(t.host("a.txt").c_str(), 0444), 0); },
         EACCES},
        {"replaced", [](const test::TempTree& t) {
             t.write("new", "12345");
             ASSERT_EQ(::rename(t.host("new").c_str(), t.host("a.txt").c_str()), 0);
         }, EBUSY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree t;
        t.write("a.txt", "12345");
        dos::ffblk blk;
        ASSERT_EQ(dos::findfirst("A.TXT", &blk, 0), 0);
        dos::Stream* in = dos::fopen_found(&blk, "rb", true);
        ASSERT_NE(in, nullptr);
        dos::FileStamp stamp = dos::fstamp(in);
        dos::fclose(in);
        c.change(t);
        errno = 0;
        dos::Stream* out = dos::frewrite_found(&blk, "wb", stamp);
        EXPECT_EQ(out != nullptr, c.error == 0);
        if (out) {
            EXPECT_EQ(t.read("a.txt"), "12345");  // emptied only when asked
            EXPECT_EQ(dos::fempty(out), 0);
            EXPECT_EQ(dos::fputs("new", out), 0);
            EXPECT_EQ(dos::fclose(out), 0);
            EXPECT_EQ(t.read("a.txt"), "new");
        } else {
            EXPECT_EQ(errno, c.error);
            EXPECT_NE(t.read("a.txt"), "");  // never emptied
        }
    }
}

// 100,000 entries sharing one alias stem: searched through, and resolved.
TEST(DosSearchLarge, HundredThousandEntries) {
    struct stat shm;
    test::TempTree tree(stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : nullptr);
    tree.mkdir("big");
    int dir = open(tree.host("big").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    tree.write("big/shared", "shared");
    constexpr int count = 100000;
    char name[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "file_number_%06d.txt", i);
        if (i % 10000 == 0) {  // a few files of their own, to see where names lead
            int fd = openat(dir, name, O_WRONLY | O_CREAT, 0644);
            ASSERT_EQ(write(fd, name, strlen(name)), ssize_t(strlen(name)));
            close(fd);
        } else {
            ASSERT_EQ(linkat(dir, "shared", dir, name, 0), 0);
        }
    }
    dos::ffblk blk;
    size_t n = 0;
    for (int r = dos::findfirst("BIG\\*.TXT", &blk, 0); r == 0; r = dos::findnext(&blk)) ++n;
    EXPECT_EQ(n, size_t(count));
    // Aliases are numbered in the order of the real names.
    EXPECT_EQ(test::read_dos("BIG\\FILE_N~1.TXT"), "file_number_000000.txt");
    EXPECT_EQ(test::read_dos("BIG\\FI~10001.TXT"), "file_number_010000.txt");
    EXPECT_EQ(test::read_dos("BIG\\FI~90001.TXT"), "file_number_090000.txt");
    EXPECT_EQ(test::read_dos("BIG\\F~100000.TXT"), "shared");
    // The names the search gives open (a sample: the benchmark opens all).
    size_t given = 0, opened = 0;
    for (int r = dos::findfirst("BIG\\F*.TXT", &blk, 0); r == 0; r = dos::findnext(&blk)) {
        if (given++ % 97) continue;
        dos::Stream* s = dos::fopen((std::string("BIG\\") + blk.ff_name).c_str(), "r");
        if (s) ++opened, dos::fclose(s);
    }
    EXPECT_EQ(given, size_t(count));
    EXPECT_EQ(opened, (size_t(count) + 96) / 97);
    close(dir);
}

}  // namespace
