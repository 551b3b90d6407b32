// Replace over a tree with large files, ended by SIGKILL or SIGQUIT at a
// random moment (while files are read, while the work file is written,
// while a file is copied back), then a new start and a second Replace run
// to its end. Afterwards every file holds its new content, or the program
// named it, at the new start, with a DALKnnnn.SAV that holds its complete
// new content: no byte is lost.
//
// A few kills here; tests/kill_run.sh runs the full series of 50 and
// prints its figures (DALK_KILL_SEED repeats one).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <string>

#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using test::read_file;
using test::write_file;

// A start (the form, or a box before it) may take seconds on a loaded
// machine, under the sanitizers, right after another test has ended.
constexpr int START_MS = 20000;

// Lines with the search string here and there, LF line ends.
std::string text_of(int lines, int seed) {
    std::string s;
    for (int i = 0; i < lines; ++i) {
        s += "line " + std::to_string(i) + " of file " + std::to_string(seed);
        s += (i + seed) % 7 == 0 ? " with ABC in it\n" : " with nothing to change\n";
    }
    return s;
}

struct Figures {
    int kills = 0, in_copy_back = 0, cut_short = 0, named = 0, lost = 0;
};

class Kills : public ::testing::Test {
protected:
    Kills() {
        rlimit none{};
        setrlimit(RLIMIT_CORE, &none);  // SIGQUIT would dump a core
        // Large files at both ends of the walk, small ones between; the
        // first large enough to be read in parts by every thread.
        files["BIG1.TXT"] = text_of(450000, 1);
        fs::create_directory(dir / "SUB");
        for (int i = 0; i < 8; ++i) files["SUB/S" + std::to_string(i) + ".TXT"] = text_of(300, 10 + i);
        files["SUB/BIG2.TXT"] = text_of(150000, 2);
        files["ZBIG3.TXT"] = text_of(100000, 3);
        big_size = files["BIG1.TXT"].size();
        big_new_size = pty::replaced(files["BIG1.TXT"], "ABC", "XYZ").size();
    }

    void lay_tree() {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) fs::remove(entry.path());
        for (const auto& [name, text] : files) write_file(dir / name, text);
    }

    pty::Options here() const {
        pty::Options o;
        o.cwd = dir.string();
        return o;
    }

    static bool fill(pty::Program& p) {
        return pty::fill_form(p, pty::replacing("ABC", "XYZ"));
    }

    // Whether the record of a copy-back names a file (it is blank, or
    // not there, between copy-backs).
    bool copy_back_recorded() const {
        return read_file(dir / "DALK.REC").find("DOS path: ") != std::string::npos;
    }

    // One kill at a random moment, a new start, a second Replace run; then
    // every file is checked.
    void kill_once(std::mt19937& random, int sig, Figures& figures) {
        lay_tree();
        {
            pty::Program p(here());
            ASSERT_TRUE(pty::wait_for_form(p, nullptr, START_MS)) << p.screen().text();
            ASSERT_TRUE(fill(p));
            // The moments are told by what the file system shows, looked at
            // without a pause (the output read meanwhile, so that the
            // program never waits for the terminal).
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_MS);
            auto watch = [&](const std::function<bool()>& seen) {
                for (unsigned i = 0; std::chrono::steady_clock::now() < until; ++i) {
                    if (seen()) return true;  // a moment that may pass at once
                    if (i % 64 == 0) p.pump(0);
                }
                return false;
            };
            switch (random() % 4) {
            case 0:  // anywhere in the run
                p.pump(int(random() % 400));
                break;
            case 1:  // after a copy-back began: its record names a file
                // (on a loaded machine every copy-back may pass unseen:
                // the kill then finds the run ended)
                watch([&] { return copy_back_recorded() || p.screen().contains("Operation completed"); });
                p.pump(int(random() % 100));
                break;
            default: {  // while the first large file is cut short, being refilled
                const fs::path big = dir / "BIG1.TXT";
                ASSERT_TRUE(watch([&] { return fs::file_size(big) != big_size; }));
                // Up to a millisecond into the refilling, which takes a few.
                const auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 1000);
                while (std::chrono::steady_clock::now() < at && fs::file_size(big) < big_new_size) {
                }
            }
            }
            if (copy_back_recorded()) ++figures.in_copy_back;
            p.signal(sig);
            ASSERT_TRUE(p.wait_exit(20000).has_value());
            ++figures.kills;
        }
        std::map<std::string, std::string> kept;  // DOS path -> .SAV
        {
            pty::Program p(here());
            const std::regex cut("Update may be incomplete, new content kept in (DALK[0-9]{4}\\.SAV): ([^ ]+)");
            std::vector<std::string> boxes;
            ASSERT_TRUE(pty::wait_for_form(p, &boxes, START_MS)) << p.screen().text();
            for (const std::string& said : boxes) {
                std::smatch m;
                if (std::regex_search(said, m, cut)) kept[m[2]] = m[1];
            }
            ASSERT_TRUE(fill(p));
            ASSERT_TRUE(p.wait_for_text("Operation completed", 30000)) << p.screen().text();
            p.send_key("Enter");
            ASSERT_TRUE(pty::wait_for_form(p, nullptr, START_MS)) << p.screen().text();
            p.send_key("ESC");
            ASSERT_EQ(p.wait_exit(), 0);
        }
        for (const auto& [name, text] : files) {
            SCOPED_TRACE(name);
            const std::string now = read_file(dir / name), expected = pty::replaced(text, "ABC", "XYZ");
            if (now == expected) continue;
            ++figures.cut_short;
            std::string dos = name;
            for (char& c : dos) c = c == '/' ? '\\' : c;
            auto k = kept.find(dos);
            if (k != kept.end() && read_file(dir / k->second) == expected) {
                ++figures.named;
                continue;
            }
            ++figures.lost;
            ADD_FAILURE() << name << " holds " << now.size() << " bytes of " << expected.size()
                          << " and no named .SAV holds its new content";
        }
        EXPECT_FALSE(fs::exists(dir / "DALK.TMP"));
        EXPECT_FALSE(fs::exists(dir / "DALK.REC"));
    }

    test::ScratchDir scratch{"dalk-kill-"};
    const fs::path& dir = scratch.path();
    std::map<std::string, std::string> files;
    uintmax_t big_size, big_new_size;  // BIG1.TXT's, before and after
};

}  // namespace

TEST_F(Kills, NoByteIsLost) {
    const char* wanted = std::getenv("DALK_KILLS");
    const int kills = wanted ? std::atoi(wanted) : 4;
    // DALK_KILL_SEED repeats a series whose figures were printed.
    const char* given = std::getenv("DALK_KILL_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::mt19937 random(seed);
    Figures f;
    for (int i = 0; i < kills && !HasFatalFailure(); ++i) kill_once(random, i % 2 ? SIGQUIT : SIGKILL, f);
    std::printf("kills %d (in a copy-back %d), files cut short %d, named with their .SAV %d, lost %d (seed %u)\n",
                f.kills, f.in_copy_back, f.cut_short, f.named, f.lost, seed);
    EXPECT_EQ(f.lost, 0);
}
