#include <sys/resource.h>
#include <sys/stat.h>

#include <pthread.h>

#include <csignal>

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
    // Lines of which every one changes and grows.
    static std::string lines(const char* text, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += text;
        return s;
    }
};
}  // namespace

TEST_F(WorkFile, IsReadableByTheUserAlone) {
    write_file("A.TXT", "nothing\n");
    run();  // no change: the work file is left until the next form
    struct stat st;
    ASSERT_EQ(stat("DALK.TMP", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_file("DALK.TMP"), "nothing\r\n");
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

TEST_F(WorkFile, AReadOnlyFileIsNotRewritten) {
    write_file("A.TXT", "ABC\n");
    chmod("A.TXT", 0444);
    EXPECT_EQ(run_to_exit(), 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to create: A.TXT       "});
    EXPECT_EQ(read_file("A.TXT"), "ABC\n");
    EXPECT_EQ(read_file("DALK.TMP"), "XYZ\r\n");  // the new content, kept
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
    h.display.on_change = [] {
        if (test::row_text(19, 25, 29) == "A.TXT") fs::remove("A.TXT");
    };
    int code = run_to_exit();
    h.display.on_change = nullptr;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to open: A.TXT       "});
}

// The disk fills up while the file is rewritten: the file is emptied and
// partly refilled, and the complete new content is kept under a name that
// the next start does not delete.
TEST_F(WorkFile, AFailedCopyBackKeepsTheNewContent) {
    write_file("A.TXT", lines("ABC\n", 4000));
    write_file("DALK0001.SAV", "an earlier rescue\n");
    FileSizeLimit disk;
    h.display.on_change = [&] {
        if (test::row_text(15, 0, 79).find("Updating: A.TXT") != std::string::npos) disk.limit(4096);
    };
    int code = run_to_exit();
    h.display.on_change = nullptr;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Write failed updating file",
                                                    "New content kept in: DALK0002.SAV"}));
    EXPECT_EQ(read_file("DALK0002.SAV"), lines("XYZ\r\n", 4000));
    EXPECT_EQ(read_file("DALK0001.SAV"), "an earlier rescue\n");
    EXPECT_LE(read_file("A.TXT").size(), 4096u);
    EXPECT_FALSE(fs::exists("DALK.TMP"));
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

// However a copy-back fails, the signals held back during it are allowed
// again before its message box waits for a key: a user who cannot answer
// the box can still end the program.
TEST_F(WorkFile, SignalsAreAllowedAgainBeforeAFailedCopyBackSaysSo) {
    struct Case {
        const char* what;
        std::function<void(FileSizeLimit&)> at_update;
        std::string first_message;
    } cases[] = {
        {"full disk", [](FileSizeLimit& disk) { disk.limit(4096); }, "Write failed updating file"},
        {"work file gone", [](FileSizeLimit&) { fs::remove("DALK.TMP"); }, "Unable to open: DALK.TMP"},
        {"file changed", [](FileSizeLimit&) { std::ofstream("A.TXT", std::ios::app) << "more\n"; },
         "Unable to create: A.TXT       "},
    };
    static std::vector<std::pair<std::string, bool>> shown;  // each message, and whether SIGTERM was held
    for (const Case& c : cases) {
        write_file("A.TXT", lines("ABC\n", 4000));
        shown.clear();
        install_notice_hooks({[](const char* text, const char*) {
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
