#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <map>

#include "engine/work_file.h"
#include "support/engine_fixture.h"

using namespace dalk;
using namespace engine_test;

namespace {
// Files may grow to `bytes` only, as on a full disk: a write beyond fails
// (EFBIG) instead of raising SIGXFSZ. Put back at the end of the test.
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved);
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, old_handler);
    }
    void limit(rlim_t bytes) {
        rlimit l = saved;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }

private:
    rlimit saved;
    void (*old_handler)(int);
};


class WorkFile : public EngineTest {
protected:
    WorkFile() {
        SR = SR_REPLACE;
        AUDIT[0] = '\0';
        specs({"*.TXT"});
    }
    // The disk fills up (a file size limit of 4 KiB) once the updating box
    // for A.TXT shows, that is while A.TXT is copied back.
    void fill_disk_when_updating(FileSizeLimit& disk) {
        h.display.on_change = [&disk] {
            if (test::row_text(15, 0, 79).find("Updating: A.TXT") != std::string::npos) disk.limit(4096);
        };
    }
    // The first line of a record made with the work file, named by device
    // and inode.
    static std::string identity(const char* work = "DALK.TMP") {
        struct stat st;
        if (stat(work, &st) != 0) return "";
        return "DALK work file DALK.TMP: device " + std::to_string(st.st_dev) + ", inode " +
               std::to_string(st.st_ino) + "\n";
    }
    // Lines of which every one changes and grows.
    static std::string lines(const char* text, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += text;
        return s;
    }
};
}  // namespace

// While the run goes on; it is gone when the run has ended.
TEST_F(WorkFile, IsReadableByTheUserAlone) {
    write_file("A.TXT", "ABC\n");
    mode_t mode = 0;
    std::string content;
    h.display.on_change = [&] {
        struct stat st;
        if (test::row_text(15, 0, 79).find("Updating: A.TXT") != std::string::npos && stat("DALK.TMP", &st) == 0) {
            mode = st.st_mode & 0777;
            content = read_file("DALK.TMP");
        }
    };
    run();
    h.display.on_change = nullptr;
    EXPECT_EQ(mode, 0600u);
    EXPECT_EQ(content, "XYZ\r\n");
    EXPECT_FALSE(fs::exists("DALK.TMP"));
    EXPECT_FALSE(fs::exists("DALK.REC"));
}

// One work file carries every changed file back in turn, written over
// rather than emptied: a file after a longer one receives its own content
// alone, none of the longer one's bytes past its end; one after a shorter
// one receives all of its own.
TEST_F(WorkFile, EachFileReceivesItsOwnContentFromTheReusedWorkFile) {
    const std::pair<std::string, int> files[] = {{"A.TXT", 5000}, {"B.TXT", 3}, {"C.TXT", 1}, {"D.TXT", 7000}};
    for (const auto& [name, n] : files) write_file(name, lines("ABC and more\n", n));
    std::map<std::string, std::string> carried;  // the work file as each copy-back began
    h.display.on_change = [&] {
        const std::string row = test::row_text(15, 0, 79);
        for (const auto& [name, n] : files)
            if (row.find("Updating: " + name) != std::string::npos) carried.emplace(name, read_file("DALK.TMP"));
    };
    run();
    h.display.on_change = nullptr;
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
    for (const auto& [name, n] : files) {
        SCOPED_TRACE(name);
        const std::string expected = lines("XYZ and more\r\n", n);
        EXPECT_TRUE(carried[name] == expected);
        EXPECT_TRUE(read_file(name) == expected);
    }
}

// The record of each copy-back names its own file, also after a longer
// one, each filled out with blanks to the same size; blank between two.
// Its first line names the work file it was made with, throughout.
TEST_F(WorkFile, TheRecordNamesEachFileInTurn) {
    write_file("A.TXT", lines("ABC and more\n", 800000));  // 10,400,000 bytes
    write_file("B.TXT", lines("ABC and more\n", 100000));  // 1,300,000
    std::map<std::string, std::string> before, during;      // by the file updated, after the first line
    std::string first_line;
    h.display.on_change = [&] {
        const std::string row = test::row_text(15, 0, 79);
        for (const char* name : {"A.TXT", "B.TXT"})
            if (row.find(std::string("Updating: ") + name) != std::string::npos) {
                const std::string id = identity(), now = read_file("DALK.REC");
                if (now.compare(0, id.size(), id) != 0) {
                    first_line = now.substr(0, now.find('\n'));
                    continue;
                }
                const std::string text = now.substr(id.size());
                (text.find_first_not_of(' ') == std::string::npos ? before : during).emplace(name, text);
            }
    };
    run();
    h.display.on_change = nullptr;
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
    EXPECT_EQ(first_line, "") << "a record whose first line does not name the work file";
    const std::string a = during["A.TXT"], b = during["B.TXT"];
    EXPECT_EQ(a.rfind("DALK is rewriting a file; its complete new content is in DALK.TMP.\nDOS path: A.TXT\n", 0), 0u);
    EXPECT_NE(a.find("\nSize: 10400000\n"), std::string::npos);
    EXPECT_EQ(b.rfind("DALK is rewriting a file; its complete new content is in DALK.TMP.\nDOS path: B.TXT\n", 0), 0u);
    EXPECT_NE(b.find("\nSize: 1300000\n"), std::string::npos);
    ASSERT_EQ(b.size(), a.size());
    EXPECT_EQ(b.find_first_not_of(' ', b.rfind('\n') + 1), std::string::npos);  // blanks after the text
    EXPECT_EQ(before["B.TXT"], std::string(a.size(), ' '));
    EXPECT_FALSE(fs::exists("DALK.REC"));
}

TEST_F(WorkFile, APlantedSymbolicLinkIsNotFollowed) {
    write_file("../dalk-victim", "precious\n");
    const std::string victim = fs::absolute("../dalk-victim");
    for (const std::string& target : {victim, std::string("CREATED")}) {
        SCOPED_TRACE(target);
        fs::remove("DALK.TMP");
        fs::create_symlink(target, "DALK.TMP");
        write_file("A.TXT", "ABC\n");
        run();
        EXPECT_EQ(read_file(victim), "precious\n");
        EXPECT_FALSE(fs::exists("CREATED"));
        EXPECT_EQ(read_file("A.TXT"), "XYZ\r\n");
        EXPECT_FALSE(fs::is_symlink("DALK.TMP"));
    }
    fs::remove(victim);
}

// The file is left as it was, so the work file holds nothing that is not
// in a file: it goes at the error exit, with its record.
TEST_F(WorkFile, AReadOnlyFileIsNotRewritten) {
    write_file("A.TXT", "ABC\n");
    chmod("A.TXT", 0444);
    EXPECT_EQ(run_to_exit(), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to create: A.TXT       "});
    EXPECT_EQ(read_file("A.TXT"), "ABC\n");
    EXPECT_FALSE(fs::exists("DALK.TMP"));
    EXPECT_FALSE(fs::exists("DALK.REC"));
}

// The disk is full while the work file is written (100 KB: a write fails)
// or when it is closed (10 KB: the stream's buffer fails to go out).
TEST_F(WorkFile, AFailedWriteToTheWorkFileLeavesTheFileUntouched) {
    for (int n : {5000, 500}) {
        SCOPED_TRACE(n);
        messages().clear();
        const std::string text = lines("ABC and more text\n", n);
        write_file("A.TXT", text);
        FileSizeLimit disk;
        disk.limit(4096);
        EXPECT_EQ(run_to_exit(), 1);
        EXPECT_EQ(messages(), std::vector<std::string>{"Write to new work file failed"});
        EXPECT_EQ(read_file("A.TXT"), text);
    }
}

TEST_F(WorkFile, AWorkFileThatCannotBeCreatedEndsTheRun) {
    write_file("A.TXT", "ABC\n");
    fs::create_directory("DALK.TMP");
    EXPECT_EQ(run_to_exit(), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to create: DALK.TMP"});
    EXPECT_EQ(read_file("A.TXT"), "ABC\n");
}

// The file disappears between its directory entry and its opening.
TEST_F(WorkFile, AFileThatCannotBeOpenedEndsTheRun) {
    write_file("A.TXT", "ABC\n");
    write_file("B.TXT", "ABC\n");
    h.display.on_change = [] {
        if (test::row_text(19, 25, 29) == "A.TXT") fs::remove("B.TXT");
    };
    int code = run_to_exit();
    h.display.on_change = nullptr;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to open: B.TXT       "});
    EXPECT_EQ(read_file("A.TXT"), "XYZ\r\n");
}

// The disk fills up while the file is rewritten: the file is emptied and
// partly refilled, and the complete new content is kept under a name that
// the next start does not delete.
TEST_F(WorkFile, AFailedCopyBackKeepsTheNewContent) {
    write_file("A.TXT", lines("ABC\n", 4000));
    write_file("DALK0001.SAV", "an earlier rescue\n");
    FileSizeLimit disk;
    fill_disk_when_updating(disk);
    int code = run_to_exit();
    h.display.on_change = nullptr;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Write failed updating file, new content kept in: DALK0002.SAV"});
    EXPECT_EQ(read_file("DALK0002.SAV"), lines("XYZ\r\n", 4000));
    EXPECT_EQ(read_file("DALK0001.SAV"), "an earlier rescue\n");
    EXPECT_LE(read_file("A.TXT").size(), 4096u);
    EXPECT_FALSE(fs::exists("DALK.TMP"));
    // The copy-back's streams are closed at the exit, the kept one's too.
    EXPECT_EQ(test::descriptor_of("A.TXT"), -1);
    EXPECT_EQ(test::descriptor_of("DALK0002.SAV"), -1);
}

TEST_F(WorkFile, TheUpdatingBoxNamesTheFile) {
    write_file("A.TXT", "ABC\n");
    std::string seen;
    h.display.on_change = [&] {
        std::string row = test::row_text(15, 0, 79);
        if (row.find("Updating:") != std::string::npos) seen = row;
    };
    run();
    h.display.on_change = nullptr;
    // "Updating: A.TXT" and seven blanks: 22 characters in a 31-column box.
    ASSERT_EQ(seen.size(), 80u);
    EXPECT_EQ(seen.substr(26, 29), "   Updating: A.TXT" + std::string(11, ' '));
    EXPECT_NE(seen[25], ' ');  // the box's sides: columns 25 and 55
    EXPECT_NE(seen[55], ' ');
    EXPECT_EQ(seen[24], ' ');
    EXPECT_EQ(test::row_text(15).find("Updating"), std::string::npos);  // closed again
}

// Whatever happens to the work file's name before the copy-back (removed,
// replaced by another file, by a link to another file), the file receives
// the content that was written for it, read through the work file's own
// descriptor; the name is left as the other program left it.
TEST_F(WorkFile, TheCopyBackReadsTheWorkFileItWrote) {
    struct Case {
        const char* name;
        void (*tamper)();
    };
    const Case cases[] = {
        {"removed", [] { fs::remove("DALK.TMP"); }},
        {"replaced", [] {
             write_file("OTHER", "somebody else's line\n");
             fs::rename("OTHER", "DALK.TMP");
         }},
        {"a link", [] {
             fs::remove("DALK.TMP");
             fs::create_symlink("B.DAT", "DALK.TMP");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        write_file("A.TXT", lines("ABC\n", 3000));
        write_file("B.DAT", "precious\n");
        bool done = false;
        h.display.on_change = [&] {
            if (!done && test::row_text(15, 0, 79).find("Updating: A.TXT") != std::string::npos) {
                done = true;
                c.tamper();
            }
        };
        run();
        h.display.on_change = nullptr;
        EXPECT_TRUE(done);
        EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
        EXPECT_TRUE(read_file("A.TXT") == lines("XYZ\r\n", 3000));
        EXPECT_EQ(read_file("B.DAT"), "precious\n");
        fs::remove("DALK.TMP");
    }
}

// What the form's start finds under the work file's names. A work file
// that a record names by device and inode ("{id}" below: the first line
// of a record made with the DALK.TMP laid; "{restart}" the same with
// another device number, as a restart may give) is this program's: kept under a
// free .SAV name with the file that may be cut short told when its record
// tells of a copy-back, removed with a record that tells of none. Any
// other work file is kept and told. One that a running DALK holds (its
// lock taken) stays as it is; so does another user's, told as such;
// nothing is removed when no .SAV name is free.
TEST_F(WorkFile, LeftOverWorkFilesAreKeptOrRemovedAndTold) {
    const std::string record = "DALK is rewriting a file\nDOS path: C:\\DOCS\\A.TXT\nReal path: docs/a.txt\n";
    const std::string blanks(180, ' ');
    using Files = std::vector<std::pair<std::string, std::string>>;  // name, content
    struct Case {
        const char* name;
        Files files;  // laid in this order
        bool locked;  // DALK.TMP and DALK.REC held, as by a running DALK
        bool others;  // the files laid are another user's
        bool all_names_taken;
        std::vector<std::string> messages;
        Files after;  // every file left (but the .SAV names taken before)
    };
    const Case cases[] = {
        {"a work file without a record", {{"DALK.TMP", "new\r\n"}}, false, false, false,
         {"Left-over work file kept in: DALK0001.SAV"}, {{"DALK0001.SAV", "new\r\n"}}},
        {"the user's own dalk.tmp", {{"dalk.tmp", "mine\n"}}, false, false, false,
         {"Left-over work file kept in: DALK0001.SAV"}, {{"DALK0001.SAV", "mine\n"}}},
        {"a copy-back that did not end", {{"DALK.TMP", "new\r\n"}, {"DALK.REC", "{id}" + record}}, false, false,
         false, {"Update may be incomplete, new content kept in DALK0001.SAV: C:\\DOCS\\A.TXT"},
         {{"DALK0001.SAV", "new\r\n"}}},
        {"a copy-back told under a further name", {{"DALK.TMP", "new\r\n"}, {"DALK0003.REC", "{id}" + record}},
         false, false, false, {"Update may be incomplete, new content kept in DALK0001.SAV: C:\\DOCS\\A.TXT"},
         {{"DALK0001.SAV", "new\r\n"}}},
        {"a run ended outside a copy-back", {{"DALK.TMP", "new\r\n"}, {"DALK.REC", "{id}" + blanks}}, false,
         false, false, {}, {}},
        {"a copy-back told before a restart that renumbered the device",
         {{"DALK.TMP", "new\r\n"}, {"DALK.REC", "{restart}" + record}}, false, false, false,
         {"Update may be incomplete, new content kept in DALK0001.SAV: C:\\DOCS\\A.TXT"},
         {{"DALK0001.SAV", "new\r\n"}}},
        {"an empty record", {{"DALK.REC", ""}}, false, false, false, {}, {}},
        {"a blank record of another work file",
         {{"DALK.TMP", "new\r\n"}, {"DALK.REC", "DALK work file DALK.TMP: device 1, inode 2\n" + blanks}}, false,
         false, false, {"Left-over work file kept in: DALK0001.SAV"}, {{"DALK0001.SAV", "new\r\n"}}},
        {"a record blanked in part", {{"DALK.TMP", "new\r\n"}, {"DALK.REC", "{id}    " + record.substr(4)}}, false,
         false, false, {"Update may be incomplete, new content kept in DALK0001.SAV: C:\\DOCS\\A.TXT"},
         {{"DALK0001.SAV", "new\r\n"}}},
        {"a record that names no work file", {{"DALK.TMP", "new\r\n"}, {"DALK.REC", record}}, false, false, false,
         {"Update may be incomplete: C:\\DOCS\\A.TXT", "Left-over work file kept in: DALK0001.SAV"},
         {{"DALK0001.SAV", "new\r\n"}}},
        {"a record whose work file is gone", {{"DALK.REC", record}}, false, false, false,
         {"Update may be incomplete: C:\\DOCS\\A.TXT"}, {}},
        {"held by a running DALK", {{"DALK.TMP", "theirs\r\n"}, {"DALK.REC", "{id}" + record}}, true, false, false,
         {}, {{"DALK.TMP", "theirs\r\n"}, {"DALK.REC", "{id}" + record}}},
        {"another user's", {{"DALK.TMP", "theirs\r\n"}, {"DALK.REC", "{id}" + record}}, false, true, false,
         {"Another user's file left as it is: DALK.TMP", "Another user's file left as it is: DALK.REC"},
         {{"DALK.TMP", "theirs\r\n"}, {"DALK.REC", "{id}" + record}}},
        {"no .SAV name free", {{"DALK.TMP", "new\r\n"}}, false, false, true,
         {"Left-over work file left in: DALK.TMP"}, {{"DALK.TMP", "new\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.others && geteuid() != 0) continue;  // only root can give a file away
        const std::string here = fs::current_path();
        const std::string dir = here + "/" + std::to_string(&c - cases);
        fs::create_directory(dir);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        messages().clear();
        auto with_id = [](std::string text) {
            if (text.rfind("{id}", 0) == 0) text.replace(0, 4, identity());
            if (text.rfind("{restart}", 0) == 0) {
                const std::string id = identity();
                text.replace(0, 9, "DALK work file DALK.TMP: device 999999" + id.substr(id.find(", inode")));
            }
            return text;
        };
        for (const auto& [name, text] : c.files) {
            write_file(name, with_id(text));
            if (c.others) {
                ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
            }
        }
        Files after;
        for (const auto& [name, text] : c.after) after.emplace_back(name, with_id(text));
        if (c.all_names_taken)
            for (int i = 1; i <= 9999; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "DALK%04d.SAV", i);
                write_file(name, "");
            }
        std::vector<int> holders;
        if (c.locked)
            for (const char* name : {"DALK.TMP", "DALK.REC"}) {
                holders.push_back(open(name, O_RDONLY));
                ASSERT_EQ(flock(holders.back(), LOCK_EX), 0);  // another open file: as another process
            }
        keep_left_over_work_files();
        for (int holder : holders) close(holder);
        EXPECT_EQ(messages(), c.messages);
        Files left;
        for (const auto& e : fs::directory_iterator("."))
            if (!c.all_names_taken || !fs::is_empty(e.path()) || e.path().extension() != ".SAV")
                left.emplace_back(e.path().filename(), read_file(e.path()));
        std::sort(left.begin(), left.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(left, after);
        ASSERT_EQ(chdir(here.c_str()), 0);
    }
    // Told once a session, and on standard error at the end.
    if (geteuid() == 0) {
        messages().clear();
        ASSERT_EQ(chdir(std::to_string(std::size(cases) - 2).c_str()), 0);
        keep_left_over_work_files();
        ASSERT_EQ(chdir(".."), 0);
        EXPECT_EQ(messages(), std::vector<std::string>{});
    }
    char* text = nullptr;
    size_t size = 0;
    std::FILE* notes = open_memstream(&text, &size);
    print_work_file_notes(notes);
    std::fclose(notes);
    EXPECT_NE(std::string(text).find("dalk: Update may be incomplete, new content kept in DALK0001.SAV: C:\\DOCS\\A.TXT\n"),
              std::string::npos);
    if (geteuid() == 0) {
        EXPECT_NE(std::string(text).find("dalk: Another user's file left as it is: DALK.REC\n"), std::string::npos);
    }
    std::free(text);
}

// Another user who may write the current directory (not sticky) swaps the
// work file for one of their own while the run goes on: the file still
// receives its own new content, never theirs.
TEST_F(WorkFile, ASecondUserCannotSwapTheWorkFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to become another user";
    ASSERT_EQ(chmod(".", 0777), 0);
    write_file("A.TXT", lines("ABC\n", 3000));
    int child_status = -1;
    h.display.on_change = [&] {
        if (child_status != -1 || test::row_text(15, 0, 79).find("Updating: A.TXT") == std::string::npos) return;
        pid_t pid = fork();
        if (pid == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            int fd = open("OTHER", O_WRONLY | O_CREAT | O_EXCL, 0644);
            bool ok = fd >= 0 && write(fd, "their line\r\n", 12) == 12 && close(fd) == 0 &&
                      rename("OTHER", "DALK.TMP") == 0;
            _exit(ok ? 0 : 3);
        }
        waitpid(pid, &child_status, 0);
    };
    run();
    h.display.on_change = nullptr;
    ASSERT_TRUE(WIFEXITED(child_status));
    if (WEXITSTATUS(child_status) == 2) GTEST_SKIP() << "cannot become another user here";
    ASSERT_EQ(WEXITSTATUS(child_status), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
    EXPECT_TRUE(read_file("A.TXT") == lines("XYZ\r\n", 3000));
    EXPECT_EQ(read_file("DALK.TMP"), "their line\r\n");  // theirs, left alone
}

// However a copy-back fails, the signals held back during it are allowed
// again before its message box waits for a key: a user who cannot answer
// the box can still end the program.
TEST_F(WorkFile, SignalsAreAllowedAgainBeforeAFailedCopyBackSaysSo) {
    struct Case {
        const char* what;
        std::function<void(FileSizeLimit&)> at_update;
        std::string first_message;
    } cases[] = {
        {"full disk", [](FileSizeLimit& disk) { disk.limit(4096); },
         "Write failed updating file, new content kept in: DALK0001.SAV"},
        {"file changed", [](FileSizeLimit&) { std::ofstream("A.TXT", std::ios::app) << "more\n"; },
         "Unable to create: A.TXT       "},
    };
    static std::vector<std::pair<std::string, bool>> shown;  // each message, and whether SIGTERM was held
    for (const Case& c : cases) {
        write_file("A.TXT", lines("ABC\n", 4000));
        shown.clear();
        install_notice_hooks({[](const char* text, const char*, int) {
                                  sigset_t now;
                                  pthread_sigmask(SIG_BLOCK, nullptr, &now);
                                  shown.emplace_back(text, sigismember(&now, SIGTERM) == 1);
                                  return false;
                              },
                              close_and_throw});
        FileSizeLimit disk;
        bool done = false;
        h.display.on_change = [&] {
            if (!done && test::row_text(15, 0, 79).find("Updating: A.TXT") != std::string::npos) {
                done = true;
                c.at_update(disk);
            }
        };
        EXPECT_EQ(run_to_exit(), 1) << c.what;
        h.display.on_change = nullptr;
        ASSERT_FALSE(shown.empty()) << c.what;
        EXPECT_EQ(shown.front().first, c.first_message) << c.what;
        for (const auto& [text, held] : shown) EXPECT_FALSE(held) << c.what << ": " << text;
        for (const char* left : {"DALK.TMP", "DALK0001.SAV"}) fs::remove(left);
    }
}

// A failure that ends the program ends the run's block in the audit trail
// with a line of its own: the message, and what became of the file.
TEST_F(WorkFile, AFailureEndsTheAuditBlockWithItsLine) {
    std::strcpy(AUDIT, "DALK.LOG");
    write_file("A.TXT", "ABC\n");
    chmod("A.TXT", 0444);
    EXPECT_EQ(run_to_exit(), 1);
    const std::string read_only = log();
    const std::string stop = "     [1       ] From: ABC\r\n                  To: XYZ\r\n"
                             "\r\n     Stopped: Unable to create: A.TXT. A.TXT was not changed.\r\n";
    ASSERT_GE(read_only.size(), stop.size());
    EXPECT_EQ(read_only.substr(read_only.size() - stop.size()), stop);

    fs::remove("A.TXT");
    fs::remove("DALK.LOG");
    fs::remove("DALK.TMP");
    write_file("A.TXT", lines("ABC\n", 4000));
    SUMMARY = SUMMARY_NAMES;  // the audit trail stays within the size limit
    FileSizeLimit disk;
    fill_disk_when_updating(disk);
    int code = run_to_exit();
    h.display.on_change = nullptr;
    EXPECT_EQ(code, 1);
    const std::string cut = log();
    const std::string end =
        "\r\nA.TXT       \r\n     Stopped: Write failed updating file, new content kept in: DALK0001.SAV. A.TXT may be cut short.\r\n";
    ASSERT_GE(cut.size(), end.size());
    EXPECT_EQ(cut.substr(cut.size() - end.size()), end);
}

// Another program writes to the file while it is copied back: the copy is
// found not to be what was written, and the run ends naming the file and
// where its complete new content is, not with "Operation completed".
TEST_F(WorkFile, AChangeDuringTheCopyBackIsReported) {
    const std::string text = lines("ABC and a line long enough to take its time\n", 200000);
    write_file("A.TXT", text);
    const off_t old_size = off_t(text.size());
    bool written = false;
    h.display.on_change = [&] {
        // Once the copy has begun (the file emptied and refilled past its
        // first block: the box is told again after each block), its start
        // is written over, as another program would.
        struct stat st;
        if (written || test::row_text(15, 0, 79).find("Updating: A.TXT") == std::string::npos ||
            stat("A.TXT", &st) != 0 || st.st_size < 65536 || st.st_size >= old_size)
            return;
        int fd = open("A.TXT", O_WRONLY);
        written = fd >= 0 && pwrite(fd, "CHANGED", 7, 0) == 7;
        if (fd >= 0) close(fd);
    };
    int code = run_to_exit();
    h.display.on_change = nullptr;
    ASSERT_TRUE(written);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "Changed during update, new content kept in DALK0001.SAV: A.TXT       "});
    EXPECT_TRUE(read_file("DALK0001.SAV") == lines("XYZ and a line long enough to take its time\r\n", 200000));
    // The file and the work file read back are both closed at the exit.
    EXPECT_EQ(test::descriptor_of("A.TXT"), -1);
    EXPECT_EQ(test::descriptor_of("DALK0001.SAV"), -1);
}

// A kept new content is not searched by a later run, which would change it
// again; a file of a name like it elsewhere is.
TEST_F(WorkFile, KeptNewContentsAreNotSearched) {
    specs({"*.*"});
    strings("ABC", "ABCABC");
    write_file("DALK0001.SAV", "ABC kept\r\n");
    fs::create_directory("SUB");
    write_file("SUB/DALK0002.SAV", "ABC elsewhere\n");
    run();
    EXPECT_EQ(read_file("DALK0001.SAV"), "ABC kept\r\n");
    EXPECT_EQ(read_file("SUB/DALK0002.SAV"), "ABCABC elsewhere\r\n");
}
