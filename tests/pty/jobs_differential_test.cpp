// Runs with files read ahead on other threads give what a run with one
// thread gives, where another user meets files and directories it may not
// read in the middle of a run: a copy of the system's headers, lower-case
// names, a directory it may not enter and, further on, a file it may not
// open (which ends a Replace). The same exit, output, audit trail and files
// for every number of threads; the files after the failure stay untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pty/command_run.h"
#include "pty/tree_snapshot.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t NOBODY = 65534;

struct Outcome {
    int code;
    std::string out, err, trail;
    std::map<std::string, std::string> files;
    std::map<std::string, unsigned> modes;
};

// A tree of the system's headers: the first of them at the top, the rest
// in two sub-directories; the first sub-directory closed to everyone, and
// a file in the middle of the second one that nobody may read.
void lay_tree(const fs::path& top) {
    std::vector<fs::path> headers;
    for (const auto& e : fs::directory_iterator("/usr/include/linux"))
        if (e.is_regular_file()) headers.push_back(e.path());
    std::sort(headers.begin(), headers.end());
    headers.resize(std::min<size_t>(headers.size(), 150));
    const fs::path closed = top / "closed", open = top / "open";
    fs::create_directories(closed);
    fs::create_directories(open);
    for (size_t i = 0; i < headers.size(); ++i) {
        const fs::path& dir = i < 50 ? top : i < 80 ? closed : open;
        fs::copy_file(headers[i], dir / headers[i].filename());
    }
    const fs::path unreadable = open / headers[115].filename();
    for (const auto& e : fs::recursive_directory_iterator(top)) chown(e.path().c_str(), NOBODY, NOBODY);
    chown(top.c_str(), NOBODY, NOBODY);
    chmod(unreadable.c_str(), 0);
    chmod(closed.c_str(), 0);
}

Outcome replace_as_nobody(const std::string& jobs) {
    test::ScratchDir scratch("dalk-jobs-diff-");
    const fs::path& top = scratch.path();
    chmod(top.c_str(), 0755);
    lay_tree(top);
    Outcome o;
    const pty::Finished f = pty::run_command_as(
        NOBODY, NOBODY,
        {"--run", "--spec=*.H", "--search=define", "--new=DEFINE", "--action=replace", "--audit=DALK.LOG",
         "--no-undo", "--jobs=" + jobs},
        top.string());
    o.code = f.code;
    o.out = f.out;
    // The messages name the tree, which is another directory each run.
    o.err = f.err;
    for (size_t at; (at = o.err.find(top.string())) != std::string::npos;) o.err.replace(at, top.string().size(), "T");
    o.trail = test::read_file(top / "DALK.LOG");
    chmod((top / "closed").c_str(), 0755);
    for (const auto& [name, text] : pty::contents(top)) {
        if (name == "DALK.LOG") continue;
        o.files[name] = text;
        struct stat st;
        stat((top / name).c_str(), &st);
        o.modes[name] = unsigned(st.st_mode & 07777);
    }
    return o;
}

}  // namespace

TEST(JobsDifferential, AnotherUsersRunMeetingFilesItMayNotReadIsTheSameWithAnyNumberOfThreads) {
    const Outcome one = replace_as_nobody("1");
    ASSERT_EQ(one.code, 1) << one.err;
    EXPECT_NE(one.err.find("Unable to open:"), std::string::npos) << one.err;
    EXPECT_NE(one.trail.find("Stopped: Unable to open:"), std::string::npos);
    // Files before the failure were changed, those after it not.
    int changed = 0, untouched = 0;
    for (const auto& [name, text] : one.files) {
        const bool has_new = text.find("#DEFINE") != std::string::npos;
        changed += has_new;
        untouched += !has_new && text.find("#define") != std::string::npos;
    }
    EXPECT_GT(changed, 30);
    EXPECT_GT(untouched, 30);
    for (const char* jobs : {"2", "4", "8"}) {
        const Outcome many = replace_as_nobody(jobs);
        EXPECT_EQ(many.code, one.code) << jobs;
        EXPECT_EQ(many.out, one.out) << jobs;
        EXPECT_EQ(many.err, one.err) << jobs;
        EXPECT_EQ(many.trail, one.trail) << jobs;
        EXPECT_EQ(many.files, one.files) << jobs;
        EXPECT_EQ(many.modes, one.modes) << jobs;
    }
}
