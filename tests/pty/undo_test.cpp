// The undo journal and the diff through the whole program, as a script
// runs it (--run, --undo, --runs): on trees of real shapes (a copy of
// system headers, CR-LF files, files with several names, files of 1 MiB
// and more, files of another owner), the diff of a Simulate applied with
// patch gives the tree of the Replace byte for byte, and an undo gives back
// every file as it was: its bytes, inode, owner, permissions and names.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pty/command_run.h"
#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "pty/tree_snapshot.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using test::read_file;
using test::write_file;

std::string lines(int n, int seed, const char* end = "\n") {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += "line " + std::to_string(i) + " of " + std::to_string(seed);
        s += (i + seed) % 5 == 0 ? " with ABC in it" : " and nothing else";
        s += end;
    }
    return s;
}

// A kind of tree and the strings to replace in it. The lay function fills an existing, empty root;
// it may be null where a test wants the strings alone for run_args.
struct Shape {
    const char* name;
    std::function<void(const fs::path&)> lay;
    std::string search = "ABC", replacement = "XYZ";
};

// A few dozen of the system's headers, as they are.
void headers(const fs::path& root) {
    int n = 0;
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator("/usr/include/linux"))
        if (e.is_regular_file()) found.push_back(e.path());
    // A directory is read in no set order, so the names are sorted before the first 40 are taken;
    // the same machine then gives the same tree each time.
    std::sort(found.begin(), found.end());
    fs::create_directory(root / "linux");
    for (const fs::path& p : found)
        if (n++ < 40) fs::copy_file(p, root / "linux" / p.filename());
}

// The table is built at the first call and lives to the end of the program, so the reference
// handed out stays valid.
const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"headers", headers, "define", "DEFINE"},
        {"crlf",
         [](const fs::path& root) {
             write_file(root / "dos.txt", lines(40, 1, "\r\n"));
             // The last line has a match but no line end, a case that a diff has to mark for patch
             // to rebuild the file exactly.
             write_file(root / "last.txt", "ABC first\r\nno end ABC");
             // The file ends in a lone 0x1A byte after its last CR-LF, which has to survive the
             // rewrite, the diff and the undo alike.
             write_file(root / "ctrlz.txt", "one ABC\r\ntwo\r\n\x1a");
             // Both kinds of line end in one file: a run that rewrites the ends changes lines
             // without a match too, while --keep-line-ends has to leave each as it is.
             write_file(root / "mixed.txt", "unix ABC\ndos ABC\r\nplain\n");
         }},
        {"links",
         [](const fs::path& root) {
             fs::create_directories(root / "a" / "b");
             write_file(root / "a" / "one.txt", lines(30, 2));
             // The names of one file lie in different directories. A plain recursive fs::copy
             // makes a separate file of each name, so the patched copies match the tree only if
             // the diff carries the change under every name.
             fs::create_hard_link(root / "a" / "one.txt", root / "a" / "b" / "same.txt");
             write_file(root / "three.txt", "ABC\n");
             fs::create_hard_link(root / "three.txt", root / "a" / "3.txt");
             fs::create_hard_link(root / "three.txt", root / "a" / "b" / "iii.txt");
         }},
        {"large",
         [](const fs::path& root) {
             write_file(root / "big.txt", lines(40000, 3));  // about 1.3 MiB
             write_file(root / "huge.txt", lines(90000, 4));
             write_file(root / "small.txt", lines(10, 5));
         }},
        {"owners",
         [](const fs::path& root) {
             write_file(root / "theirs.txt", lines(20, 6));
             write_file(root / "private.txt", lines(20, 7));
             // The blanks in the name check that patch and git apply can both tell where a file
             // name ends in the headers of the diff.
             write_file(root / "My Notes.txt", "a name with blanks: ABC\n");
             // The two modes differ from each other and are set outright, so they do not hang on
             // the umask of whoever runs the tests. The change of owner below needs root; where it
             // fails, the result is ignored and the shape is tested with the caller's own file.
             chmod((root / "theirs.txt").c_str(), 0640);
             chmod((root / "private.txt").c_str(), 0600);
             // Another user's file, rewritten by root in place: it stays theirs.
             [[maybe_unused]] const int owned = chown((root / "theirs.txt").c_str(), 65534, 65534);
         }},
    };
    return all;
}

// The command line of an unattended run for a shape. An empty diff path means that no --diff
// option is given.
std::vector<std::string> run_args(const Shape& s, const char* action, bool keep_ends, const fs::path& diff) {
    std::vector<std::string> a = {"--run",           "--spec=*.*",           "--search=" + s.search,
                                  "--new=" + s.replacement, std::string("--action=") + action, "--audit="};
    if (keep_ends) a.push_back("--keep-line-ends");
    if (!diff.empty()) a.push_back("--diff=" + diff.string());
    return a;
}

// The diff without its first line, which names the action.
std::string body(const std::string& diff) { return diff.substr(diff.find('\n') + 1); }

}  // namespace

// Each shape is run twice, with and without --keep-line-ends, on three equal trees: the program
// works on the first, patch on the second and git on the third. The Simulate comes first, since
// its diff must describe the tree before the Replace; the undo comes last and is held against the
// snapshot taken at the start.
TEST(Undo, EveryShapeComesBackWholeAndTheDiffOfSimulateGivesTheReplace) {
    for (const Shape& shape : shapes()) {
        for (bool keep_ends : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (keep_ends ? ", line ends kept" : ""));
            test::ScratchDir scratch("dalk-undo-");
            const fs::path tree = scratch.path() / "tree", patched = scratch.path() / "patched",
                           applied = scratch.path() / "applied";
            fs::create_directory(tree);
            shape.lay(tree);
            // The copies have to be taken before the program runs: they are the originals to which
            // the diff is applied. The diffs themselves are written beside the trees, not in them,
            // so that they do not show up in a snapshot.
            fs::copy(tree, patched, fs::copy_options::recursive);
            fs::copy(tree, applied, fs::copy_options::recursive);
            const auto before = pty::snapshot(tree);

            const fs::path simulated = scratch.path() / "simulate.diff", replaced = scratch.path() / "replace.diff";
            pty::Finished f = pty::run_command(run_args(shape, "simulate", keep_ends, simulated), tree.string());
            ASSERT_EQ(f.code, 0) << f.err;
            EXPECT_EQ(pty::snapshot(tree), before) << "Simulate changes nothing";
            f = pty::run_command(run_args(shape, "replace", keep_ends, replaced), tree.string());
            ASSERT_EQ(f.code, 0) << f.err;
            // From here on only names and bytes are compared, because the copies have inodes of
            // their own and could not equal the tree in a full snapshot.
            const auto after = pty::contents(tree);
            // The patched copy is still untouched at this point, so this shows that the Replace
            // did change something. Without it, a run that did nothing would pass all the
            // comparisons below.
            EXPECT_NE(after, pty::contents(patched));
            EXPECT_EQ(body(read_file(replaced)), body(read_file(simulated)));

            // The -p1 drops the first part of each path in the diff, and the patch is applied from
            // inside the copy, where the rest of the path is found.
            const std::string patch = "cd '" + patched.string() + "' && patch -s -p1 < '" + simulated.string() + "'";
            ASSERT_EQ(std::system(patch.c_str()), 0);
            EXPECT_EQ(pty::contents(patched), after) << "patch -p1 with the diff of Simulate";
            // Git is optional: on a machine without it this half is left out and patch alone
            // judges the diff.
            if (std::system("command -v git >/dev/null") == 0) {
                // Git takes a CR before the LF for blanks at the end of a line and would warn
                // about it; nowarn keeps it quiet and applies the lines as they are.
                const std::string git = "cd '" + applied.string() + "' && git apply --whitespace=nowarn '" +
                                        simulated.string() + "'";
                ASSERT_EQ(std::system(git.c_str()), 0);
                EXPECT_EQ(pty::contents(applied), after) << "git apply with the diff of Simulate";
            }

            f = pty::run_command({"--undo"});
            EXPECT_EQ(f.code, 0) << f.out << f.err;
            EXPECT_EQ(f.err, "");
            // An undo that restores every file also removes the run from the journal; the next
            // test shows the other case, where the run stays.
            EXPECT_NE(f.out.find("the run is dropped from the undo journal"), std::string::npos) << f.out;
            const auto undone = pty::snapshot(tree);
            // The loop below goes through the old paths only, so a file left over by the run or
            // the undo would escape it; the equal sizes rule that out. A path that is missing
            // makes at() throw, which fails the test as well.
            EXPECT_EQ(undone.size(), before.size());
            for (const auto& [path, state] : before) EXPECT_EQ(undone.at(path), state) << path;
        }
    }
}

TEST(Undo, AFileEditedAfterTheRunIsRefusedAndNamedTheOthersComeBack) {
    test::ScratchDir tree("dalk-undo-edited-");
    const fs::path& t = tree.path();
    write_file(t / "a.txt", "ABC one\n");
    write_file(t / "b.txt", "two ABC\n");
    write_file(t / "c.txt", "ABC three\n");
    write_file(t / "d.txt", "ABC four\n");
    // There is no tree to lay here; the shape just lends its default strings, ABC and XYZ, to
    // run_args.
    const Shape s{"edited", nullptr};
    ASSERT_EQ(pty::run_command(run_args(s, "replace", false, {}), t.string()).code, 0);
    // The run left "two XYZ" and CR-LF, 9 bytes; the edit makes it 16, so the size alone gives it
    // away.
    write_file(t / "b.txt", "two XYZ edited\r\n");   // another size
    // The run left "XYZ four" and CR-LF, 10 bytes, and this is 10 bytes too, so only a look at the
    // content can tell them apart.
    write_file(t / "d.txt", "XYZ fuor\r\n");         // the same size, other bytes
    fs::remove(t / "c.txt");                         // gone
    pty::Finished f = pty::run_command({"--undo"});
    EXPECT_EQ(f.code, 1);
    // The whole of the error output is compared, so the order of the files and the absence of any
    // line about a.txt are checked along with the wording.
    EXPECT_EQ(f.err, "dalk: Not restored, its size is not what the run left: " + (t / "b.txt").string() +
                         "\ndalk: Not restored, it is gone: " + (t / "c.txt").string() +
                         "\ndalk: Not restored, its content is not what the run left: " + (t / "d.txt").string() +
                         "\n");
    EXPECT_EQ(read_file(t / "a.txt"), "ABC one\n");
    EXPECT_EQ(read_file(t / "b.txt"), "two XYZ edited\r\n");
    EXPECT_EQ(read_file(t / "d.txt"), "XYZ fuor\r\n");
    EXPECT_NE(f.out.find("1 file restored, 3 refused; the run stays"), std::string::npos) << f.out;
    // Put as the run left it, a refused file comes back when asked again.
    write_file(t / "b.txt", "two XYZ\r\n");
    // These must be the exact bytes of the run's result, with CR-LF since the run did not keep the
    // line ends; anything else would be refused again.
    write_file(t / "d.txt", "XYZ four\r\n");
    f = pty::run_command({"--undo"});
    EXPECT_EQ(f.code, 1) << "c.txt is still gone";
    EXPECT_EQ(read_file(t / "b.txt"), "two ABC\n");
    EXPECT_EQ(read_file(t / "d.txt"), "ABC four\n");
    // The run stayed in the journal with all its files, so the second undo meets a.txt again and
    // has to recognise the original it put back the first time, not refuse it as edited.
    EXPECT_NE(f.out.find("Already as before the run: " + (t / "a.txt").string()), std::string::npos) << f.out;
}

TEST(Undo, RunsAreListedAnEarlierOneCanBeUndoneAndNoUndoKeepsNone) {
    test::ScratchDir state("dalk-undo-state-");
    // A state directory of the test's own gives it an empty journal, so the counts of runs and
    // bytes below are those of this test. Every call that should see this journal has to pass env.
    const std::vector<std::string> env = {"XDG_STATE_HOME=" + state.path().string()};
    test::ScratchDir tree("dalk-undo-runs-");
    const fs::path& t = tree.path();
    write_file(t / "a.txt", "ABC\n");
    write_file(t / "b.txt", "QQQ\n");
    auto replace = [&](const char* from, const char* to, std::vector<std::string> more = {}) {
        std::vector<std::string> a = {"--run", "--spec=*.*", std::string("--search=") + from,
                                      std::string("--new=") + to, "--action=replace", "--audit="};
        a.insert(a.end(), more.begin(), more.end());
        return pty::run_command(a, t.string(), {}, env);
    };
    // Each string stands in one file only, so each run changes and keeps a single file although
    // the specification matches both. The third run changes a.txt once more behind the journal's
    // back.
    ASSERT_EQ(replace("ABC", "XYZ").code, 0);
    ASSERT_EQ(replace("QQQ", "RRR").code, 0);
    ASSERT_EQ(replace("XYZ", "JJJ", {"--no-undo"}).code, 0);
    pty::Finished f = pty::run_command({"--runs"}, ".", {}, env);
    EXPECT_EQ(f.code, 0);
    // The two originals, "ABC" and "QQQ" with their LF, are 4 bytes each; the run with --no-undo
    // adds neither a run nor bytes.
    EXPECT_NE(f.out.find("2 runs, 8 bytes of originals"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("1 file, 4 bytes  in " + t.string() + ": <ABC> by <XYZ>"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("1 file, 4 bytes  in " + t.string() + ": <QQQ> by <RRR>"), std::string::npos) << f.out;
    // The first line is the summary and the runs follow, the oldest first. A run's name is a date
    // and a time such as 20010101-000000: 8 + 1 + 6 = 15 characters.
    const std::string first = f.out.substr(f.out.find('\n') + 1, 15);

    // The first run's file was changed again by a run without undo.
    f = pty::run_command({"--undo=" + first}, ".", {}, env);
    // The first run left "XYZ" and the third "JJJ", both with CR-LF and so 5 bytes long; that is
    // why the content is named as the reason and not the size.
    EXPECT_EQ(f.code, 1);
    EXPECT_NE(f.err.find("its content is not what the run left: " + (t / "a.txt").string()), std::string::npos) << f.err;
    // Without a name the newest run in the journal is undone. The refused first run stays, so one
    // run is left after this, as the listing below expects.
    f = pty::run_command({"--undo"}, ".", {}, env);  // the second
    EXPECT_EQ(f.code, 0) << f.err;
    EXPECT_EQ(read_file(t / "b.txt"), "QQQ\n");
    // What a kill left of a run being dropped is no run, and goes with the
    // next run that keeps an original.
    const fs::path left = state.path() / "dalk" / "undo" / ".dropped-20010101-000000";
    fs::create_directory(left);
    fs::permissions(left, fs::perms::owner_all);
    write_file(left / "file-1", "half a run");
    EXPECT_NE(pty::run_command({"--runs"}, ".", {}, env).out.find(": 1 run,"), std::string::npos);
    // The undo above put QQQ back into b.txt, so this run has a match again and keeps an original,
    // which is what makes it clear away the leftover.
    ASSERT_EQ(replace("QQQ", "RRR").code, 0);
    EXPECT_FALSE(fs::exists(left));
    f = pty::run_command({"--undo=20010101-000000"}, ".", {}, env);
    // Code 2 tells a request that could not be begun from code 1, where an undo went ahead but
    // left files unrestored.
    EXPECT_EQ(f.code, 2);
    EXPECT_EQ(f.err, "dalk: Nothing undone: no run 20010101-000000 in the undo journal\n");
}

TEST(Undo, TheBudgetDropsTheOldestRunsAndARunOverItSaysWhatItDoesNotCover) {
    test::ScratchDir state("dalk-undo-budget-state-");
    const std::vector<std::string> env = {"XDG_STATE_HOME=" + state.path().string()};
    test::ScratchDir tree("dalk-undo-budget-");
    const fs::path& t = tree.path();
    // Each file is 1000 + 5 + 1 = 1006 bytes and has a digit of its own after ABC, so that
    // replace(i) finds its string in file i alone.
    for (int i = 0; i < 4; ++i) write_file(t / ("F" + std::to_string(i) + ".TXT"), std::string(1000, 'x') + " ABC" + std::to_string(i) + "\n");
    auto replace = [&](int i, std::vector<std::string> more) {
        std::vector<std::string> a = {"--run", "--spec=*.*", "--search=ABC" + std::to_string(i),
                                      "--new=XYZ" + std::to_string(i), "--action=replace", "--audit="};
        a.insert(a.end(), more.begin(), more.end());
        return pty::run_command(a, t.string(), {}, env);
    };
    // Three runs of one file each, the journal keeping two runs: the first
    // is dropped, and the third run says so.
    EXPECT_EQ(replace(0, {"--undo-runs=2"}).err, "");
    EXPECT_EQ(replace(1, {"--undo-runs=2"}).err, "");
    pty::Finished f = replace(2, {"--undo-runs=2"});
    EXPECT_NE(f.err.find("dropped, the journal keeps 2 runs"), std::string::npos) << f.err;
    // Two originals of 1006 bytes make 2012, which is shown rounded as 2.0 KiB.
    EXPECT_NE(pty::run_command({"--runs"}, ".", {}, env).out.find("2 runs, 2.0 KiB"), std::string::npos);
    // A budget of 1.5 KiB holds one file's original: the run before is
    // dropped for it, and the next file is not covered.
    for (int i = 0; i < 4; ++i) write_file(t / ("F" + std::to_string(i) + ".TXT"), std::string(1000, 'x') + " ABC9\n");
    // All four files now match in a single run. One original of 1006 bytes fits in 1536 but two,
    // 2012 bytes, do not: the older runs have to go for F0.TXT, and F1 to F3 find no room.
    f = pty::run_command({"--run", "--spec=*.*", "--search=ABC9", "--new=XYZ9", "--action=replace", "--audit=",
                          "--undo-budget=1536"},
                         t.string(), {}, env);
    // Files without cover are reported but do not make the run itself a failure.
    EXPECT_EQ(f.code, 0);
    EXPECT_NE(f.err.find("dropped, the journal keeps at most 1.5 KiB"), std::string::npos) << f.err;
    EXPECT_NE(f.err.find("dalk: Undo does not cover 3 files, the first: F1.TXT\n"), std::string::npos) << f.err;
    for (int i = 1; i < 4; ++i)
        EXPECT_NE(f.err.find("dalk: Not covered by undo (over the undo budget): " +
                             (t / ("F" + std::to_string(i) + ".TXT")).string() + "\n"),
                  std::string::npos)
            << f.err;
    // The budget limits what is kept, not what is changed: the uncovered files are rewritten too,
    // with CR-LF ends like the first.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read_file(t / ("F" + std::to_string(i) + ".TXT")), std::string(1000, 'x') + " XYZ9\r\n");
    f = pty::run_command({"--undo"}, ".", {}, env);
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(read_file(t / "F0.TXT"), std::string(1000, 'x') + " ABC9\n");
    // The undo repeats the reason that the run gave, so the journal has to record the uncovered
    // files and why, not just the originals it holds.
    EXPECT_NE(f.err.find("dalk: Not covered by the undo (over the undo budget): " + (t / "F3.TXT").string()),
              std::string::npos)
        << f.err;
}

TEST(Undo, AFullDiskUnderTheJournalChangesEveryFileAndSaysWhichTheUndoDoesNotCover) {
    test::ScratchDir state("dalk-undo-full-state-"), tree("dalk-undo-full-");
    // Mounting needs privileges that a plain user lacks, so the test is skipped there. The small
    // file system fills up for real, after about two of the six originals of some 20 KiB.
    if (mount("tmpfs", state.path().c_str(), "tmpfs", 0, "size=48k") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
    // Declared after the scratch directories, so it is destroyed before them: the file system is
    // detached first and the directory under it can then be removed. MNT_DETACH works even if
    // something still holds the mount open.
    struct Unmount {
        const fs::path& at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{state.path()};
    const std::vector<std::string> env = {"XDG_STATE_HOME=" + state.path().string()};
    const fs::path& t = tree.path();
    std::map<std::string, std::string> originals;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "F" + std::to_string(i) + ".TXT";
        originals[name] = lines(700, i);  // some 20 KiB
        write_file(t / name, originals[name]);
    }
    pty::Finished f = pty::run_command({"--run", "--spec=*.TXT", "--search=ABC", "--new=XYZ", "--action=replace",
                                        "--audit="},
                                       t.string(), {}, env);
    EXPECT_EQ(f.code, 0) << f.err;
    for (const auto& [name, text] : originals) {
        std::string expected;
        // The expected text is worked out apart from the program: line by line, each ABC becomes
        // XYZ and the LF becomes CR-LF. The search for the LF always succeeds, as lines() ends
        // every line with one, and the inner loop ends because XYZ brings no new ABC.
        for (size_t at = 0; at < text.size();) {
            const size_t lf = text.find('\n', at);
            std::string line = text.substr(at, lf - at);
            for (size_t p; (p = line.find("ABC")) != std::string::npos;) line.replace(p, 3, "XYZ");
            expected += line + "\r\n";
            at = lf + 1;
        }
        EXPECT_EQ(read_file(t / name), expected) << name << " is changed whatever the journal's disk holds";
    }
    const size_t uncovered = f.err.find("dalk: Undo does not cover ");
    ASSERT_NE(uncovered, std::string::npos) << f.err;
    EXPECT_NE(f.err.find("Not covered by undo (No space left on device): "), std::string::npos) << f.err;
    // F0.TXT must not be named at all, which shows that the originals written before the disk was
    // full remain usable; the undo below restores it.
    EXPECT_EQ(f.err.find("F0.TXT"), std::string::npos) << "the first fits: " << f.err;
    f = pty::run_command({"--undo"}, ".", {}, env);
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(read_file(t / "F0.TXT"), originals["F0.TXT"]);
    EXPECT_NE(f.err.find("Not covered by the undo (No space left on device): " + (t / "F5.TXT").string()),
              std::string::npos)
        << f.err;
}

TEST(Undo, AFormRunTellsInABoxWhichFilesItsUndoDoesNotCoverAndNamesThemAtTheEnd) {
    test::ScratchDir state("dalk-undo-form-state-");
    pty::Options o;
    // The budget is just the size of A.TXT, "short ABC" and its LF: 10 bytes still fit, while the
    // 29 of B.TXT do not.
    o.args = {"--undo-budget=10"};
    o.env = {"XDG_STATE_HOME=" + state.path().string()};
    pty::Program p(o);
    // The directory is known once the program object exists, so the files are written after its
    // start; they have to be there before the form is filled in, which sets off the run.
    write_file(p.dir() + "/A.TXT", "short ABC\n");
    write_file(p.dir() + "/B.TXT", "a longer line with ABC in it\n");
    ASSERT_TRUE(pty::wait_for_form(p)) << p.screen().text();
    ASSERT_TRUE(pty::fill_form(p, pty::replacing("ABC", "XYZ")));
    ASSERT_TRUE(p.wait_for_text("Undo does not cover: B.TXT")) << p.screen().text();
    // The box about the undo comes before the closing message and waits for a key, so the user
    // cannot miss it.
    EXPECT_FALSE(p.screen().contains("Operation completed"));
    p.send_key("Enter");
    ASSERT_TRUE(p.wait_for_text("Operation completed")) << p.screen().text();
    p.send_key("Enter");
    ASSERT_TRUE(pty::wait_for_form(p)) << p.screen().text();
    p.send_key("ESC");
    EXPECT_EQ(p.wait_exit(), 0);
    // The box is gone with the screen, so the full path is looked for in all that the program
    // wrote.
    EXPECT_NE(p.output().find("dalk: Not covered by undo (over the undo budget): " + p.dir() + "/B.TXT"),
              std::string::npos);
    EXPECT_EQ(read_file(p.dir() + "/B.TXT"), "a longer line with XYZ in it\r\n");
    pty::Finished f = pty::run_command({"--undo"}, ".", {}, o.env);
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(read_file(p.dir() + "/A.TXT"), "short ABC\n");
}

TEST(Undo, ItsOptionsAreRefusedWhereTheyCannotWork) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Each command line is refused with code 2 and one message, compared whole; the cases cover
    // options that exclude each other, one that needs another, and values out of form or range.
    const Case cases[] = {
        {{"--undo", "--search=ABC"}, "dalk: --search cannot be combined with --undo (try 'dalk --help')\n"},
        {{"--runs", "--run"}, "dalk: --run cannot be combined with --runs (try 'dalk --help')\n"},
        {{"--diff=-"}, "dalk: --diff=- (standard output) needs --run (try 'dalk --help')\n"},
        {{"--run", "--undo-budget=2X"}, "dalk: --undo-budget: '2X' is not a size such as 500M or 2G (try 'dalk --help')\n"},
        {{"--run", "--undo-runs=0"}, "dalk: --undo-runs: '0' is not a number of runs from 1 on (try 'dalk --help')\n"},
    };
    for (const Case& c : cases) {
        pty::Finished f = pty::run_command(c.args);
        EXPECT_EQ(f.code, 2) << c.err;
        EXPECT_EQ(f.err, c.err);
    }
}

TEST(Undo, TheWalkPassesOverTheJournalAndTheDiffInItsTreeAndTheAuditTrailIsAsEver) {
    test::ScratchDir tree("dalk-undo-inside-"), plain("dalk-undo-plain-");
    const fs::path& t = tree.path();
    // The journal lies inside the searched tree, and its originals hold the search string: if the
    // walk entered it, the counts and the audit trail would differ from those of the plain tree,
    // which has neither journal nor diff.
    const std::vector<std::string> env = {"XDG_STATE_HOME=" + (t / "STATE").string()};
    for (const fs::path& root : {t, plain.path()}) {
        fs::create_directory(root / "SUB");
        write_file(root / "A.TXT", "ABC one\n");
        write_file(root / "SUB" / "B.TXT", "two ABC\n");
    }
    // The new string contains the old one, so the second run matches again: "ABC one" becomes
    // "ABCD one" and then "ABCDD one".
    const std::vector<std::string> replace = {"--run", "--spec=*.*", "--search=ABC", "--new=ABCD", "--action=replace",
                                              "--audit=DALK.LOG"};
    std::vector<std::string> with_diff = replace;
    with_diff.push_back("--diff=" + (t / "SUB" / "CHANGES.DIF").string());
    // The second round is the telling one, as the journal, the diff and the audit trail of the
    // first are then already in the tree, and still two files are counted.
    for (int run = 0; run < 2; ++run) {
        pty::Finished f = pty::run_command(with_diff, t.string(), {}, env);
        ASSERT_EQ(f.code, 0) << f.err;
        EXPECT_EQ(f.out, "Files Searched: 2, Total Files Changed: 2, Total Records Searched: 2, Total Records Changed: 2\n");
        std::vector<std::string> without = replace;
        without.push_back("--no-undo");
        EXPECT_EQ(pty::run_command(without, plain.path().string()).code, 0);
    }
    EXPECT_EQ(read_file(t / "DALK.LOG"), read_file(plain.path() / "DALK.LOG")) << "the same audit trail";
    // The removed line reads ABCD and ends in CR-LF, the state the first run left, so this is the
    // diff of the second run.
    EXPECT_NE(read_file(t / "SUB" / "CHANGES.DIF").find("-two ABCD\r\n"), std::string::npos);
    // The newest run goes first, back to ABCD, and only then does the tree look as the earlier run
    // left it, so that it can be undone as well.
    for (int run = 0; run < 2; ++run) EXPECT_EQ(pty::run_command({"--undo"}, ".", {}, env).code, 0);
    EXPECT_EQ(read_file(t / "A.TXT"), "ABC one\n");
    EXPECT_EQ(read_file(t / "SUB" / "B.TXT"), "two ABC\n");
}

TEST(Undo, ALargeFileWhoseRewriteDidNotEndIsRefusedUnlessItIsStillTheOriginal) {
    test::ScratchDir state("dalk-undo-cut-state-"), tree("dalk-undo-cut-");
    const std::vector<std::string> env = {"XDG_STATE_HOME=" + state.path().string()};
    const fs::path& t = tree.path();
    const std::string big = lines(60000, 8), other = lines(60000, 9);
    write_file(t / "BIG.TXT", big);
    write_file(t / "OTHER.TXT", other);
    ASSERT_EQ(pty::run_command({"--run", "--spec=*.TXT", "--search=ABC", "--new=XYZ", "--action=replace", "--audit="},
                               t.string(), {}, env)
                  .code,
              0);
    // As a kill in the copy-backs would leave it: the lines that tell their
    // end gone, one file cut short, the other not emptied yet.
    fs::path index;
    // The run's folder is named after its time, so the index is found by walking the state
    // directory.
    for (const auto& e : fs::recursive_directory_iterator(state.path()))
        if (e.path().filename() == "index") index = e.path();
    ASSERT_FALSE(index.empty());
    std::string kept;
    const std::string text = read_file(index);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at) + 1;
        // All lines of the index but those beginning with "rewritten " are kept, each with its own
        // LF.
        if (text.compare(at, 10, "rewritten ") != 0) kept += text.substr(at, end - at);
        at = end;
    }
    // Makes sure that such lines were there and are gone; otherwise the undo would see a finished
    // run and the test would prove nothing.
    ASSERT_NE(kept, text);
    write_file(index, kept);
    // Cut to 100000 bytes, the file is neither the original nor the full result, so the undo
    // cannot know whose bytes it holds and leaves it alone.
    write_file(t / "BIG.TXT", read_file(t / "BIG.TXT").substr(0, 100000));
    // With its old bytes back, this file stands for one whose rewrite had not begun: there is
    // nothing to restore and nothing to refuse.
    write_file(t / "OTHER.TXT", other);
    pty::Finished f = pty::run_command({"--undo"}, ".", {}, env);
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(f.err, "dalk: Not restored, the run's rewrite of it did not end: " + (t / "BIG.TXT").string() + "\n");
    EXPECT_NE(f.out.find("Already as before the run: " + (t / "OTHER.TXT").string()), std::string::npos) << f.out;
}

TEST(Undo, AnOriginalThatDidNotReachTheDiskWholeIsNeverPutBack) {
    test::ScratchDir state("dalk-undo-torn-state-"), tree("dalk-undo-torn-");
    const std::vector<std::string> env = {"XDG_STATE_HOME=" + state.path().string()};
    const fs::path& t = tree.path();
    write_file(t / "BIG.TXT", lines(60000, 10));  // an original of its own
    write_file(t / "SMALL.TXT", lines(20, 11));   // one in the pack
    write_file(t / "WHOLE.TXT", lines(20, 12));
    ASSERT_EQ(pty::run_command({"--run", "--spec=*.TXT", "--search=ABC", "--new=XYZ", "--action=replace", "--audit="},
                               t.string(), {}, env)
                  .code,
              0);
    // What the run left is recorded, as a refused file has to keep exactly this.
    const auto left = pty::contents(t);
    // As a power cut leaves what had not reached the disk: a block of
    // zeros in the pack, where SMALL.TXT's original lies, and in BIG.TXT's.
    fs::path folder;
    for (const auto& e : fs::recursive_directory_iterator(state.path()))
        if (e.path().filename() == "pack") folder = e.path().parent_path();
    ASSERT_FALSE(folder.empty());
    const std::string small = lines(20, 11);
    std::string pack = read_file(folder / "pack");
    // The pack holds the originals byte for byte, so the text can be searched for; the seed in
    // each line keeps WHOLE.TXT from matching in its place.
    const size_t at = pack.find(small);
    ASSERT_NE(at, std::string::npos);
    // As many zeros go in as bytes come out, so the lengths and the places of the other originals
    // in the pack stay right and only a check of the content can show the damage.
    pack.replace(at + 10, 8, std::string(8, '\0'));
    write_file(folder / "pack", pack);
    std::string own = read_file(folder / "file-1");
    own.replace(own.size() / 2, 4096, std::string(4096, '\0'));
    write_file(folder / "file-1", own);
    pty::Finished f = pty::run_command({"--undo"}, ".", {}, env);
    EXPECT_EQ(f.code, 1);
    EXPECT_NE(f.err.find("its original cannot be read from the journal: " + (t / "BIG.TXT").string()),
              std::string::npos) << f.err;
    EXPECT_NE(f.err.find("its original cannot be read from the journal: " + (t / "SMALL.TXT").string()),
              std::string::npos) << f.err;
    EXPECT_EQ(read_file(t / "BIG.TXT"), left.at("BIG.TXT"));
    EXPECT_EQ(read_file(t / "SMALL.TXT"), left.at("SMALL.TXT"));
    // Its original lies in the same pack as the damaged one, so the check has to be made for each
    // file and not for the pack as a whole.
    EXPECT_EQ(read_file(t / "WHOLE.TXT"), lines(20, 12));
}
