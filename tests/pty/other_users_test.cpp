// What another user can put where DALK looks: bytes in a file or a name
// reach standard output and standard error quoted, never as commands to
// the terminal; entries planted under the work files' names in a
// directory that others may write (sticky, as /tmp) are neither taken for
// the user's own nor followed, and a planted DALK.REC stops no run.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pty/command_run.h"
#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using pty::PROMPT;
using test::read_file;
using test::write_file;

constexpr uid_t NOBODY = 65534;

// Whether the text holds a byte that a terminal may take for a command
// (a line feed ends a line and is none).
bool has_control_bytes(const std::string& text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    return false;
}

const std::string HOSTILE = "\x1b]0;PWNED\x07\x1b[2J\x1b[31m";
const std::string QUOTED = "\\033]0;PWNED\\007\\033[2J\\033[31m";

// A record as a killed DALK leaves it, naming a DOS path.
std::string record_of(const std::string& dos_path) {
    return "DALK work file DALK.TMP: device 1, inode 2\nDALK is rewriting a file; its complete new content is in "
           "DALK.TMP.\nDOS path: " +
           dos_path + "\nReal path: /x\n";
}

// The DOS name that --names lists for the entry of that real name.
std::string dos_name_of(const fs::path& dir, const std::string& real) {
    pty::Finished f = pty::run_command({"--names"}, dir);
    std::istringstream lines(f.out);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 30 && line.find(real) != std::string::npos) return line.substr(0, line.find(' '));
    return "";
}

// Runs plant as the user nobody: true when it ran and succeeded.
bool as_nobody(const std::function<bool()>& plant) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
            setresuid(NOBODY, NOBODY, NOBODY) != 0)
            _exit(2);
        _exit(plant() ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
}

}  // namespace

TEST(OtherUsers, TextsFromFilesAndNamesReachTheTerminalQuoted) {
    struct Case {
        const char* name;
        // What the program printed, on a tree holding A.TXT, a file of the
        // hostile name and a left-over record naming the hostile path.
        std::function<std::string(const fs::path&)> output;
        std::string expected;  // a line of it
        bool on_terminal = false;
    };
    const std::string evil = "evil\n" + HOSTILE + ".txt";
    const Case cases[] = {
        {"a left-over record's path, told by a batch run",
         [](const fs::path& dir) {
             return pty::run_command({"--run", "--spec=A.TXT", "--search=ABC", "--action=search"}, dir).err;
         },
         "dalk: Update may be incomplete: " + QUOTED + "\n"},
        {"a left-over record's path, told again at the program's end",
         [](const fs::path& dir) {
             pty::Options o;
             o.cwd = dir;
             pty::Program p(o);
             EXPECT_TRUE(p.wait_for_text(PROMPT));  // the box shows the path harmlessly
             p.send_key("Enter");
             EXPECT_TRUE(p.wait_for_text("[ESC]=Exit"));
             p.send_key("ESC");
             EXPECT_EQ(p.wait_exit(), 0);
             return p.output().substr(p.output().rfind("\x1b[2J") + 4);  // after the last clearing
         },
         "dalk: Update may be incomplete: " + QUOTED + "\r\n", true},
        {"--names", [](const fs::path& dir) { return pty::run_command({"--names"}, dir).out; },
         "  " + std::string("evil\\012") + QUOTED + ".txt\n"},
        {"--real",
         [&](const fs::path& dir) { return pty::run_command({"--real=" + dos_name_of(dir, "evil")}, dir).out; },
         "/evil\\012" + QUOTED + ".txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir scratch("dalk-quoted-");
        const fs::path& dir = scratch.path();
        write_file(dir / "A.TXT", "ABC\n");
        write_file(dir / evil, "ABC\n");
        write_file(dir / "DALK.REC", record_of(HOSTILE));
        const std::string out = c.output(dir);
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
        // The terminal's own output holds the program's commands to it; a
        // stream holds none.
        if (!c.on_terminal) {
            EXPECT_FALSE(has_control_bytes(out)) << out;
        }
        EXPECT_EQ(out.find(HOSTILE), std::string::npos);
    }
}

// Another user, in a sticky directory that both may write, plants entries
// under the work files' names before the user's Replace. None is taken for
// the user's own, moved, removed or followed; none but a work file name
// taken stops the run.
TEST(OtherUsers, EntriesTheyPlantAreNeitherTheUsersNorInTheWay) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to become another user";
    struct Case {
        const char* name;
        std::function<bool()> plant;  // run as nobody in the directory
        int code;
        std::string err;
        bool changed;  // A.TXT
    };
    const std::string others = "dalk: Another user's file left as it is: ";
    const Case cases[] = {
        {"a left-over work file and its record",
         [] {
             write_file("DALK.TMP", "their bytes\r\n");
             write_file("DALK.REC", record_of("C:\\ROOT\\NOTES.TXT" + HOSTILE));
             return true;
         },
         1, others + "DALK.TMP\n" + others + "DALK.REC\n" + "dalk: Unable to create: DALK.TMP: File exists\n", false},
        {"a record", [] { write_file("DALK.REC", record_of("C:\\ROOT\\NOTES.TXT")); return true; }, 0,
         others + "DALK.REC\n", true},
        {"a symbolic link as DALK.REC", [] { return symlink("VICTIM", "DALK.REC") == 0; }, 0, "", true},
        {"a symbolic link to nowhere as DALK.REC", [] { return symlink("NEW", "DALK.REC") == 0; }, 0, "", true},
        {"a FIFO as DALK.REC", [] { return mkfifo("DALK.REC", 0666) == 0; }, 0, "", true},
        {"a directory as DALK.REC", [] { return mkdir("DALK.REC", 0777) == 0; }, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir scratch("dalk-sticky-");
        const fs::path& dir = scratch.path();
        ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
        write_file(dir / "A.TXT", "ABC\n");
        write_file(dir / "VICTIM", "precious\n");
        ASSERT_TRUE(as_nobody([&] { return chdir(dir.c_str()) == 0 && c.plant(); }));
        const std::set<std::string> laid = names_in(dir);
        std::vector<std::pair<std::string, struct stat>> planted;
        for (const std::string& name : laid) {
            struct stat st;
            lstat((dir / name).c_str(), &st);
            if (st.st_uid == NOBODY) planted.emplace_back(name, st);
        }
        ASSERT_FALSE(planted.empty());

        pty::Finished f = pty::run_command(
            {"--run", "--spec=*.TXT", "--search=ABC", "--new=XYZ", "--action=replace", "--audit="}, dir);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.err, c.err);
        EXPECT_FALSE(has_control_bytes(f.err));
        EXPECT_EQ(read_file(dir / "A.TXT"), c.changed ? "XYZ\r\n" : "ABC\n");
        EXPECT_EQ(read_file(dir / "VICTIM"), "precious\n");
        EXPECT_EQ(names_in(dir), laid);  // nothing of the run's left, nothing of theirs moved
        for (const auto& [name, before] : planted) {
            struct stat now;
            if (lstat((dir / name).c_str(), &now) != 0) {
                ADD_FAILURE() << name << " is gone";
                continue;
            }
            EXPECT_EQ(now.st_ino, before.st_ino) << name;
            EXPECT_EQ(now.st_uid, NOBODY) << name;
            EXPECT_EQ(now.st_size, before.st_size) << name;
        }
    }
}
