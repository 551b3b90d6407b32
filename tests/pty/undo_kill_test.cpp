// An undo ended by SIGKILL at a random moment (while files are checked,
// while one is being rewritten), then run again to its end: every file then
// holds its original whole, and right after the kill each file holds its
// original or what the run left, but for the one being rewritten, which
// the second undo finishes. No byte is lost.
//
// A few kills here; tests/kill_run.sh runs a series of 50 and prints its
// figures (DALK_UNDO_KILLS sets the number, DALK_KILL_SEED repeats one).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "pty/command_run.h"
#include "pty/tree_snapshot.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using test::write_file;

std::string text_of(int lines, int seed) {
    std::string s;
    for (int i = 0; i < lines; ++i)
        s += "line " + std::to_string(i) + " of " + std::to_string(seed) +
             ((i + seed) % 7 == 0 ? " with ABC in it\n" : " with nothing to change\n");
    return s;
}

struct Figures {
    int kills = 0, cut_short = 0, lost = 0;  // kills: of an undo still going on
};

class UndoKills : public ::testing::Test {
protected:
    UndoKills() {
        // Large files, each rewritten for some milliseconds, and small ones.
        for (int i = 0; i < 4; ++i) files["BIG" + std::to_string(i) + ".TXT"] = text_of(120000 + 20000 * i, i);
        fs::create_directory(tree / "SUB");
        for (int i = 0; i < 6; ++i) files["SUB/S" + std::to_string(i) + ".TXT"] = text_of(200, 10 + i);
    }

    void lay_tree() {
        for (const auto& [name, text] : files) write_file(tree / name, text);
    }

    void kill_once(std::mt19937& random, Figures& figures) {
        lay_tree();
        const std::vector<std::string> replace = {"--run", "--spec=*.TXT", "--search=ABC", "--new=XYZ",
                                                  "--action=replace", "--audit="};
        ASSERT_EQ(pty::run_command(replace, tree.string(), {}, env).code, 0);
        const auto left = pty::contents(tree);
        const int moment = int(random() % 3);
        pty::Finished killed = pty::run_command({"--undo"}, ".", [&](pid_t pid) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            if (moment == 0) {  // anywhere
                const auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 40000);
                while (std::chrono::steady_clock::now() < at) {
                }
            } else {  // while a large file is rewritten: it no longer has the size the run left
                const fs::path big = tree / ("BIG" + std::to_string(random() % 4) + ".TXT");
                const uintmax_t size = left.at(fs::relative(big, tree).string()).size();
                std::error_code ec;
                while (fs::file_size(big, ec) == size && std::chrono::steady_clock::now() < until) {
                }
                const auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 2000);
                while (std::chrono::steady_clock::now() < at) {
                }
            }
            kill(pid, SIGKILL);
        }, env);
        for (const auto& [name, now] : pty::contents(tree)) {
            if (now == files.at(name) || now == left.at(name)) continue;
            ++figures.cut_short;
            EXPECT_LT(now.size(), files.at(name).size()) << name << ": the start of its original, cut short";
            EXPECT_EQ(files.at(name).compare(0, now.size(), now), 0) << name;
        }
        // An undo that ended before the kill has dropped its run.
        if (killed.code == 128 + SIGKILL) {
            ++figures.kills;
            // It finishes the job, or finds it done: a kill after the last
            // file, while the run was dropped.
            pty::Finished again = pty::run_command({"--undo"}, ".", {}, env);
            EXPECT_TRUE(again.code == 0 || again.err == "dalk: Nothing undone: the undo journal holds no run\n")
                << again.out << again.err;
        } else {
            EXPECT_EQ(killed.code, 0) << killed.out << killed.err;
        }
        for (const auto& [name, now] : pty::contents(tree)) {
            if (now == files.at(name)) continue;
            ++figures.lost;
            ADD_FAILURE() << name << " holds " << now.size() << " bytes, not its original of " << files.at(name).size()
                          << " (killed: " << killed.out << killed.err << ")";
        }
    }

    test::ScratchDir scratch{"dalk-undo-kill-"}, state{"dalk-undo-kill-state-"};
    const fs::path& tree = scratch.path();
    const std::vector<std::string> env = {"XDG_STATE_HOME=" + state.path().string()};
    std::map<std::string, std::string> files;
};

}  // namespace

TEST_F(UndoKills, NoByteIsLost) {
    const char* wanted = std::getenv("DALK_UNDO_KILLS");
    const int kills = wanted ? std::atoi(wanted) : 3;
    const char* given = std::getenv("DALK_KILL_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::mt19937 random(seed);
    Figures f;
    for (int i = 0; i < kills && !HasFatalFailure(); ++i) kill_once(random, f);
    std::printf("undo kills %d, files cut short by them %d, lost %d (seed %u)\n", f.kills, f.cut_short, f.lost, seed);
    EXPECT_EQ(f.lost, 0);
}
