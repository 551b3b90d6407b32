// Every form of a path, as Path For Files, --real and --names take it: the
// run searches one directory, --real prints that directory and --names
// lists it. Each directory holds a file of the same name with its own
// content, so that what each of the three reached shows which directory it
// was: the run's audit trail has that file's line, the listing its size,
// the real path its bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pty/command_run.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using test::read_file;
using test::write_file;

// A file name of this process alone, an 8.3 name in upper case.
std::string marker_name() {
    char name[16];
    std::snprintf(name, sizeof name, "D%07d.MRK", static_cast<int>(getpid() % 10000000));
    return name;
}

// The marker file in a directory, with a content of its own.
struct Marker {
    fs::path file;
    std::string content;
    Marker(const fs::path& dir, const std::string& content) : file(dir / marker_name()), content(content) {
        write_file(file, content);
    }
    ~Marker() {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;
};

// The run, --real and --names, each given path from the directory start,
// all reach the directory that holds expected.
void expect_all_reach(const std::string& path, const fs::path& start, const Marker& expected) {
    const std::string name = marker_name();
    SCOPED_TRACE("path '" + path + "'");

    pty::Finished real = pty::run_command({"--real", path}, start);
    EXPECT_EQ(real.code, 0) << real.err;
    EXPECT_EQ(real.out, expected.file.parent_path().string() + "\n");
    if (real.code == 0) {
        EXPECT_EQ(read_file(fs::path(real.out.substr(0, real.out.size() - 1)) / name), expected.content);
    }

    pty::Finished names = pty::run_command({"--names", path}, start);
    EXPECT_EQ(names.code, 0) << names.err;
    char line[80];
    std::snprintf(line, sizeof line, "%-12s  ----A  %10zu  %s\n", name.c_str(), expected.content.size(),
                  name.c_str());
    EXPECT_NE(names.out.find(line), std::string::npos) << names.out;

    fs::remove(start / "PATHS.LOG");
    pty::Finished run = pty::run_command(
        {"--run", "--path=" + path, "--subdirs=N", "--spec=" + name, "--search=MARK", "--action=search",
         "--audit=PATHS.LOG"},
        start);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Files Searched: 1, ", 0), 0u) << run.out;
    std::string first_line = expected.content.substr(0, expected.content.find('\n'));
    EXPECT_NE(read_file(start / "PATHS.LOG").find("] " + first_line + "\r\n"), std::string::npos)
        << read_file(start / "PATHS.LOG");
}

// A tree with a sub-directory, a marker in each.
struct Tree {
    test::ScratchDir scratch{"dalk-paths-"};
    fs::path dir = fs::canonical(scratch.path());
    bool made = fs::create_directory(dir / "sub");
    Marker top{dir, "MARK in the starting directory\n"};
    Marker sub{dir / "sub", "MARK in SUB, one level down\n"};
};

}  // namespace

TEST(PathForms, EmptyAndRelativePathsReachTheSameDirectoryInTheRunRealAndNames) {
    Tree tree;
    struct Case { std::string path; const Marker& where; } cases[] = {
        {"", tree.top},          {".", tree.top},        {"SUB\\..", tree.top},
        {"SUB", tree.sub},       {"sub", tree.sub},      {"SUB\\", tree.sub},
        {".\\SUB", tree.sub},    {"C:SUB", tree.sub},
        // Trailing backslashes are dropped: one alone is the empty path.
        {"\\", tree.top},         {"\\\\", tree.top},
    };
    for (const Case& c : cases) expect_all_reach(c.path, tree.dir, c.where);
}

// A drive alone is its root, as the run has always searched it: "C:" is
// "C:\", not the starting directory. The marker in / needs a root that can
// be written (a test run as root).
TEST(PathForms, ADriveAloneIsTheRootInTheRunRealAndNames) {
    if (access("/", W_OK) != 0) GTEST_SKIP() << "the root directory cannot be written here";
    Tree tree;
    Marker root("/", "MARK in the root, far from the start\n");
    for (const std::string path : {"C:", "c:", "C:\\", "C:\\\\", "\\."}) expect_all_reach(path, tree.dir, root);
}

// A path that leads nowhere fails in all three, each as it says so.
TEST(PathForms, APathThatLeadsNowhereFailsInTheRunRealAndNames) {
    Tree tree;
    for (const std::string path : {"NOPE", "SUB\\NOPE", "D:", "D:\\", "C:\\.."}) {
        SCOPED_TRACE("path '" + path + "'");
        pty::Finished real = pty::run_command({"--real", path}, tree.dir);
        EXPECT_EQ(real.code, 1);
        EXPECT_EQ(real.out, "");
        pty::Finished names = pty::run_command({"--names", path}, tree.dir);
        EXPECT_EQ(names.code, 1);
        EXPECT_EQ(names.out, "");
        pty::Finished run = pty::run_command({"--run", "--path=" + path, "--spec=*.*", "--search=MARK"}, tree.dir);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, "dalk: 'Path For Files' is invalid\n");
    }
}
