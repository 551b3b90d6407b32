// Runs with files read ahead on other threads against runs with the walk's
// thread alone, on random trees: files with NULs, CRs without LF, Ctrl-Z
// in the middle and at the end, binary files, lines longer than a record,
// files of several of the stream's buffers and beyond what is read ahead,
// empty and read-only files, several levels of directories. Every run
// must give the same messages, exit, counts, audit trail and files, and
// leave no more descriptors open than the walk's thread alone leaves.
#include <sched.h>
#include <sys/stat.h>

#include <map>
#include <random>

#include "engine/run_diff.h"
#include "support/engine_fixture.h"

using namespace dalk;
using namespace engine_test;

namespace {

struct Outcome {
    std::vector<std::string> messages;
    int code = 0;
    int64_t files = 0, searched = 0, changed = 0, files_changed = 0;
    std::string log;
    std::string diff;  // with --diff
    std::map<std::string, std::pair<std::string, unsigned>> tree;  // content and mode bits
    // Descriptors still open on the tree: those of the walk's levels where
    // the run ended, never one that a thread opened.
    size_t left_open = 0;
    bool operator==(const Outcome&) const = default;
};

std::string random_text(std::mt19937& rng) {
    std::uniform_int_distribution<int> pick(0, 99);
    std::string s;
    const int shape = pick(rng);
    size_t size = shape < 5 ? 0 : shape < 85 ? size_t(pick(rng)) * 40 : shape < 97 ? 70000 + size_t(pick(rng)) * 900 : 1200000;
    const char* const words[] = {"ABC", "abc", "xyz", "AB", "C", "record", "a longer piece of text"};
    while (s.size() < size) {
        const int r = pick(rng);
        if (r < 60) s += words[pick(rng) % 7];
        else if (r < 80) s += ' ';
        else if (r < 92) s += '\n';
        else if (r < 95) s += "\r\n";
        else if (r < 96) s += '\r';
        else if (r < 97) s += '\0';
        else if (r < 98) s += std::string(9000, 'x');  // longer than a record
        else s += "ABC\n";
    }
    const int end = pick(rng);
    if (end < 5) s += '\x1a';                       // Ctrl-Z at the end
    else if (end < 8) s.insert(s.size() / 2, "\x1a");  // and text after it
    else if (end < 11 && !s.empty()) s[0] = '\x03';  // binary
    return s;
}

void make_tree(const fs::path& dir, std::mt19937& rng, int depth) {
    fs::create_directory(dir);
    std::uniform_int_distribution<int> pick(0, 99);
    const int files = 8 + pick(rng) % 12;  // enough to be read ahead
    for (int i = 0; i < files; ++i) {
        std::string name = pick(rng) < 50 ? "F" + std::to_string(i) + ".TXT" : "a long file name " + std::to_string(i) + ".txt";
        write_file(dir / name, random_text(rng));
        if (pick(rng) < 8) chmod((dir / name).c_str(), 0444);
    }
    if (depth < 3)
        for (int i = pick(rng) % 4; i > 0; --i) make_tree(dir / ("SUB" + std::to_string(i)), rng, depth + 1);
}

std::map<std::string, std::pair<std::string, unsigned>> snapshot(const fs::path& top) {
    std::map<std::string, std::pair<std::string, unsigned>> files;
    for (const auto& e : fs::recursive_directory_iterator(top)) {
        if (!e.is_regular_file()) continue;
        struct stat st;
        stat(e.path().c_str(), &st);
        files[e.path().lexically_relative(top).string()] = {read_file(e.path()), unsigned(st.st_mode & 07777)};
    }
    return files;
}

// The descriptors this process holds open on the tree at top.
size_t open_in(const fs::path& top) {
    const std::string prefix = fs::absolute(top).string();
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd"))
        if (fs::read_symlink(e.path(), ec).string().rfind(prefix, 0) == 0) ++n;
    return n;
}

class ReadAhead : public EngineTest, public ::testing::WithParamInterface<int> {
protected:
    ReadAhead() {
        std::strcpy(PATH, "T");
        SKIP_BINARY = 1;
    }

    Outcome run_with(int jobs, const fs::path& pristine) {
        fs::remove_all("T");
        fs::copy(pristine, "T", fs::copy_options::recursive);
        // fs::copy keeps the permission bits: read-only files stay so.
        fs::remove("DALK.LOG");
        fs::remove("RUN.DIFF");
        messages().clear();
        JOBS = int16_t(jobs);
        Outcome o;
        o.code = run_to_exit();
        o.left_open = open_in("T");
        o.messages = messages();
        o.files = CNT_FND;
        o.searched = TOT_PRO;
        o.changed = TOT_CHG;
        o.files_changed = TOT_FIL;
        o.log = fs::exists("DALK.LOG") ? log() : "";
        o.diff = fs::exists("RUN.DIFF") ? read_file("RUN.DIFF") : "";
        o.tree = snapshot("T");
        return o;
    }

    // What run gives with this thread (the run's, which starts the others)
    // allowed two processors.
    template <class Run>
    Outcome on_two_processors(Run run) {
        cpu_set_t all, two;
        sched_getaffinity(0, sizeof all, &all);
        CPU_ZERO(&two);
        for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
            if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two), ++n;
        sched_setaffinity(0, sizeof two, &two);
        Outcome o = run();
        sched_setaffinity(0, sizeof all, &all);
        return o;
    }
};

}  // namespace

TEST_P(ReadAhead, GivesWhatTheWalksThreadAloneGives) {
    std::mt19937 rng{static_cast<unsigned>(GetParam())};
    make_tree("P", rng, 0);
    for (int16_t action : {SR_SEARCH, SR_SIMULATE, SR_REPLACE}) {
        SCOPED_TRACE(sr_text[action]);
        SR = action;
        const Outcome alone = run_with(1, "P");
        EXPECT_GT(alone.files, 0);
        // Two and six threads, and the default on two processors (the
        // lister and the walk share the files).
        for (int jobs : {2, 6, 0}) {
            SCOPED_TRACE(jobs);
            const Outcome threaded = jobs ? run_with(jobs, "P") : on_two_processors([&] { return run_with(0, "P"); });
            EXPECT_EQ(threaded.messages, alone.messages);
            EXPECT_EQ(threaded.code, alone.code);
            EXPECT_EQ(threaded.files, alone.files);
            EXPECT_EQ(threaded.searched, alone.searched);
            EXPECT_EQ(threaded.changed, alone.changed);
            EXPECT_EQ(threaded.files_changed, alone.files_changed);
            EXPECT_TRUE(threaded.log == alone.log) << threaded.log.size() << " bytes against " << alone.log.size();
            EXPECT_TRUE(threaded.tree == alone.tree);
            EXPECT_EQ(threaded.left_open, alone.left_open);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RandomTrees, ReadAhead, ::testing::Values(1, 2, 3, 4, 5));

// Files large enough to be read in parts on several threads (from 16 MiB
// on, parts of 1 MiB), with what makes a part hard at its edges: a line
// that begins right at one, a CR-LF pair across one, a line longer than a
// record across one, occurrences on either side; NULs throughout; in one
// file a CR without LF in the first part, in another a Ctrl-Z in the
// middle (the text ends there), in a third a binary first record, in a
// fourth a line longer than a part (the walk then reads on alone); no LF
// at the end. The string is rare enough that a Search In Detail keeps its
// lines.
std::string large_text(int variant) {
    constexpr size_t part = size_t(4) << 20;  // an edge of parts, every 4 MiB
    std::mt19937 rng{static_cast<unsigned>(variant)};
    std::uniform_int_distribution<int> pick(0, 999);
    const char* const words[] = {"record ", "xyz ", "AB", "C ", "a longer piece of text ", "abc"};
    std::string s;
    s.reserve(18 << 20);
    while (s.size() < (size_t(17) << 20) + 4321) {
        const int r = pick(rng);
        if (r < 700) s += words[r % 6];
        else if (r < 900) s += '\n';
        else if (r < 960) s += "\r\n";
        else if (r < 970) s += "\r\n";
        else if (r < 975) s += '\0';
        else if (r < 977) s += "ABC\n";
        else s += ' ';
    }
    auto put = [&](size_t at, const std::string& text) {
        if (s[at - 1] == '\r') s[at - 1] = ' ';  // no CR is left without its LF
        s.replace(at, text.size(), text);
    };
    if (variant == 0) put(1000, "a CR\ralone");  // the one lone CR of the file
    put(part - 1, "\nABC line at a part\n");
    put(2 * part - 4500, std::string(9000, 'y'));
    put(2 * part - 10, "ABC");
    put(2 * part + 10, "ABC");
    put(2 * part + 4500, "\n");
    put(3 * part - 1, "\r\n");
    if (variant == 12) put(3 * part - 100, std::string(part + 300, 'z'));  // no line begins in a part
    put(3 * part + 7, "ABC");
    put(s.size() - 1, "e");
    if (variant == 1) put(10 << 20, "\x1a");
    if (variant == 2) s[0] = '\x05';
    return s;
}

using LargeFiles = ReadAhead;

TEST_P(LargeFiles, ReadInPartsGiveWhatTheWalksThreadAloneGives) {
    fs::create_directory("P");
    write_file("P/BIG1.TXT", large_text(GetParam()));
    write_file("P/a small one.txt", "ABC\n");
    write_file("P/BIG2.TXT", large_text(GetParam() + 10));
    // A Replace of a string found only in the second part: the parts
    // before and after it have no change, and the new content holds them
    // too (in text mode a lone CR in one passes the file over, as does text
    // after a Ctrl-Z). A Replace of a string found in every part, In
    // Summary, whose parts keep counts alone; a Simulate with a diff, whose
    // parts keep their new content as a Replace's do.
    struct Mode {
        int16_t action;
        int16_t summary;
        const char* exact;
        int16_t keep_ends;
        const char* from;
        bool diff = false;
    };
    const Mode modes[] = {
        {SR_SEARCH, SUMMARY_DETAIL, "Y", 0, "ABC"},           {SR_SEARCH, SUMMARY_NAMES, "Y", 0, "ABC"},
        {SR_SEARCH, SUMMARY_DETAIL, "N", 1, "ABC"},           {SR_REPLACE, SUMMARY_DETAIL, "Y", 0, "ABC"},
        {SR_REPLACE, SUMMARY_DETAIL, "Y", 0, "line at a part"}, {SR_REPLACE, SUMMARY_DETAIL, "Y", 1, "line at a part"},
        {SR_REPLACE, SUMMARY_NAMES, "N", 0, "abc"},            {SR_SIMULATE, SUMMARY_DETAIL, "N", 0, "LINE AT A PART"},
        {SR_SIMULATE, SUMMARY_NAMES, "Y", 0, "ABC", true},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(std::string(sr_text[mode.action]) + " " + mode.from);
        SR = mode.action;
        SUMMARY = mode.summary;
        std::strcpy(CSE, mode.exact);
        KEEP_ENDS = mode.keep_ends;
        strings(mode.from, "XYZ");
        set_diff_file(mode.diff ? "RUN.DIFF" : "");
        const Outcome alone = run_with(1, "P");
        // Four threads, and the default on two processors (the other one
        // reads large files only).
        const Outcome threaded = run_with(4, "P");
        const Outcome on_two = on_two_processors([&] { return run_with(0, "P"); });
        for (const Outcome* o : {&threaded, &on_two}) {
            EXPECT_EQ(o->messages, alone.messages);
            EXPECT_EQ(o->code, alone.code);
            EXPECT_EQ(o->searched, alone.searched);
            EXPECT_EQ(o->changed, alone.changed);
            EXPECT_TRUE(o->log == alone.log) << o->log.size() << " bytes against " << alone.log.size();
            EXPECT_TRUE(o->diff == alone.diff) << o->diff.size() << " bytes against " << alone.diff.size();
            EXPECT_TRUE(o->tree == alone.tree);
            EXPECT_EQ(o->left_open, alone.left_open);
        }
        if (mode.diff) {
            EXPECT_NE(alone.diff.find("+++ b/"), std::string::npos);
        }
    }
    set_diff_file("");
}

INSTANTIATE_TEST_SUITE_P(Shapes, LargeFiles, ::testing::Values(0, 1, 2));

// ESC in the middle of a threaded run: what was not taken is dropped, and
// every file is wholly old or wholly new.
TEST_F(EngineTest, AThreadedRunStoppedLeavesEveryFileWhollyOldOrNew) {
    SR = SR_REPLACE;
    std::strcpy(PATH, "T");
    fs::create_directory("T");
    for (int d = 0; d < 8; ++d) {
        fs::create_directory("T/D" + std::to_string(d));
        for (int f = 0; f < 40; ++f) write_file("T/D" + std::to_string(d) + "/F" + std::to_string(f) + ".TXT", "one ABC\ntwo\n");
    }
    JOBS = 6;
    EscWhen esc([] { return TOT_FIL >= 100; });
    kit::set_key_source(&esc);
    EXPECT_EQ(run_to_exit(), -1);
    kit::set_key_source(nullptr);
    int changed = 0;
    for (const auto& e : fs::recursive_directory_iterator("T")) {
        if (!e.is_regular_file()) continue;
        const std::string text = read_file(e.path());
        EXPECT_TRUE(text == "one ABC\ntwo\n" || text == crlf("one XYZ\ntwo\n")) << e.path();
        changed += text != "one ABC\ntwo\n";
    }
    EXPECT_EQ(changed, TOT_FIL);
    EXPECT_GE(changed, 99);  // the file stopped in is left as it was
    EXPECT_LT(changed, 320);
}

// ESC while a large file is read in parts stops the run in that file, as
// it does in a file read by the walk alone: the file after it is never
// reached, and in a Replace, whose changed parts are prepared on every
// thread, the file is left wholly as it was (its new content never copied
// back).
TEST_F(EngineTest, EscStopsALargeFileReadInParts) {
    std::strcpy(PATH, "T");
    fs::create_directory("T");
    std::string big;
    for (int i = 0; big.size() < (size_t(40) << 20); ++i) big += "line " + std::to_string(i) + (i % 3 ? "\n" : " ABC\n");
    const int64_t lines = std::count(big.begin(), big.end(), '\n');
    write_file("T/A.TXT", big);
    write_file("T/B.TXT", "ABC\n");
    JOBS = 4;
    for (int16_t action : {SR_SEARCH, SR_REPLACE}) {
        SCOPED_TRACE(sr_text[action]);
        SR = action;
        EscWhen esc([] { return CNT_CHG > 0; });
        kit::set_key_source(&esc);
        EXPECT_EQ(run_to_exit(), -1);
        kit::set_key_source(nullptr);
        EXPECT_TRUE(esc.typed);
        EXPECT_EQ(CNT_FND, 1);
        EXPECT_GT(CNT_PRO, 0);
        EXPECT_LT(CNT_PRO, lines);  // stopped in its records
        EXPECT_TRUE(read_file("T/A.TXT") == big);
        EXPECT_EQ(read_file("T/B.TXT"), "ABC\n");
    }
}

// Many levels, each with enough files to be read ahead and a directory
// beside the one that goes on: the workers list and read level after level
// while the walk goes down and back up, and directories the walk is done
// with are dropped while workers may still read below them.
TEST_F(EngineTest, ADeepTreeGivesTheSameCountsWithThreads) {
    std::strcpy(PATH, "T");
    fs::path dir = "T";
    for (int level = 0; level < 15; ++level) {
        fs::create_directories(dir / "SIDE");
        for (int f = 0; f < 9; ++f) {
            write_file(dir / ("F" + std::to_string(f) + ".TXT"), f % 3 ? "no\n" : "one ABC\n");
            write_file(dir / "SIDE" / ("S" + std::to_string(f) + ".TXT"), "two\nlines\n");
        }
        dir /= "DOWN";
    }
    fs::create_directories(dir);
    JOBS = 1;
    run();
    const int64_t files = CNT_FND, records = TOT_PRO, changed = TOT_CHG;
    EXPECT_EQ(files, 15 * 18);
    for (int i = 0; i < 5; ++i) {
        JOBS = 6;
        run();
        EXPECT_EQ(CNT_FND, files);
        EXPECT_EQ(TOT_PRO, records);
        EXPECT_EQ(TOT_CHG, changed);
    }
}
