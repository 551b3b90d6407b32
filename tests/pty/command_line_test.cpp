// The command line as a user meets it: help and version, usage errors
// (one line on standard error, exit 2, no terminal needed), a form filled
// in from options, and the DOS view of names (--names, --real).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pty/command_run.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using test::read_file;
using test::write_file;

// Builds the whole expected standard error, line end included, so comparing with it also shows
// that nothing else was printed: "unknown option '-x'" becomes "dalk: unknown option '-x' (try
// 'dalk --help')".
std::string hint(const std::string& fault) { return "dalk: " + fault + " (try 'dalk --help')\n"; }

}  // namespace

TEST(CommandLine, HelpAndVersionPrintOnStandardOutputWithoutATerminal) {
    pty::Finished version = pty::run_command({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "dalk 1.1\n");
    EXPECT_EQ(version.err, "");

    pty::Finished help = pty::run_command({"-h"});
    EXPECT_EQ(help.code, 0);
    // Searching backwards from position 0 can match only there, which makes this a test of how the
    // help begins.
    EXPECT_EQ(help.out.rfind("Usage: dalk [OPTION]...\n", 0), 0u) << help.out;
    for (const char* option : {"--path=", "--subdirs=", "--spec=", "--search=", "--search-length=", "--action=",
                               "--audit=", "--summary", "--new=", "--new-length=", "--case=", "--exclude=", "--run",
                               "--names", "--real"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
}

TEST(CommandLine, AUsageErrorIsOneLineOnStandardErrorAndExitCodeTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string fault;
    };
    // Limits are met just past their edge: the path has 3 + 23 = 26 characters for a field of 25,
    // the new string 51 for 50, and 257 and -1 lie on either side of 0 to 256. A shortened option
    // counts when it fits only one: '--summ' is reported as '--summary', while '--s' also fits
    // --subdirs, --spec and --search. Of --run, --names and --real the later one given is named
    // first; a form field is named before the listing in either order.
    const Case cases[] = {
        {{"--foo"}, "unknown option '--foo'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--help=x"}, "option '--help' takes no value"},
        {{"--summ=1"}, "option '--summary' takes no value"},
        {{"--s=x"}, "option '--s' is ambiguous"},
        {{"--path"}, "option '--path' needs a value"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{"--path=C:/TMP"}, "--path: Path For Files does not take '/'"},
        {{"--path=*.TXT"}, "--path: Path For Files does not take '*'"},
        {{"--path=C:\\ABCDEFGHIJKLMNOPQRSTUVW"}, "--path: Path For Files holds at most 25 characters"},
        {{"--subdirs=yes"}, "--subdirs: Include Sub-dirs? holds one character"},
        {{"--subdirs=x"}, "--subdirs: Include Sub-dirs? does not take 'x'"},
        {{"--spec=A;B"}, "--spec: File Specs does not take ';'"},
        {{"--spec=A", "--spec=B", "--spec=C", "--spec=D"}, "--spec: at most three file specs"},
        {{"--search=caf\xc3\xa9"}, "--search: Search String does not take the byte 0xC3"},
        {{"--search=ABC", "--search-length=5x"}, "--search-length: Search String Length does not take 'x'"},
        {{"--search-length=100"}, "--search-length: Search String Length holds at most 2 characters"},
        {{"--action=delete"}, "--action: 'delete' is not search, replace or simulate"},
        {{"--audit=LOG|X"}, "--audit: Audit Trail File Name does not take '|'"},
        {{"--new=" + std::string(51, 'n')}, "--new: New String holds at most 50 characters"},
        {{"--case=Q"}, "--case: Is CaSe SiGnIfIcAnT? does not take 'Q'"},
        {{"--jobs=x"}, "--jobs: 'x' is not a number from 0 to 256"},
        {{"--jobs="}, "--jobs: '' is not a number from 0 to 256"},
        {{"--jobs=257"}, "--jobs: '257' is not a number from 0 to 256"},
        {{"--jobs=-1"}, "--jobs: '-1' is not a number from 0 to 256"},
        // The error names the two options that exclude each other.
        {{"--run", "--names"}, "--names cannot be combined with --run"},
        {{"--names", "--real=A"}, "--real cannot be combined with --names"},
        {{"--real=A", "--run"}, "--run cannot be combined with --real"},
        {{"--real=A", "--real=B"}, "--real takes one DOSPATH"},
        {{"--names=A", "--names=B"}, "--names takes one DOSPATH"},
        {{"--names=A", "B"}, "unexpected argument 'B'"},
        // A listing fills in no form: a field's value is refused, not lost.
        {{"--names", "--search=ABC"}, "--search cannot be combined with --names"},
        {{"--path=C:\\", "--real=A"}, "--path cannot be combined with --real"},
        {{"--real=A", "--summary", "--case=N"}, "--summary cannot be combined with --real"},
        {{"--spec=*.TXT", "--names"}, "--spec cannot be combined with --names"},
    };
    // args[0] labels a failure, so a row needs at least one argument.
    for (const Case& c : cases) {
        pty::Finished f = pty::run_command(c.args);
        EXPECT_EQ(f.code, 2) << c.args[0];
        EXPECT_EQ(f.err, hint(c.fault));
        EXPECT_EQ(f.out, "");
    }
}

TEST(CommandLine, TheFormWithoutATerminalSaysSoWithExitCodeOne) {
    // With no options, or with field values alone, the program wants its form and so a terminal.
    // The first element spells out its type because the braced list after it has none to deduce
    // from.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--spec=*.TXT", "--search=ABC"}}) {
        pty::Finished f = pty::run_command(args);
        EXPECT_EQ(f.code, 1);
        // The system's text for ENXIO, which Linux returns for opening /dev/tty in a session
        // without a controlling terminal; run_command starts the program in such a session.
        EXPECT_EQ(f.err, "dalk: no terminal to run on: No such device or address\n");
        EXPECT_EQ(f.out, "");
    }
}

// A listing, the help or a run's counts cut short by a full disk is no
// success: one line on standard error, exit code 1. (Through the shell,
// which passes on the environment: DALK_CONFIG empty keeps the tester's
// own options file out of the run.)
TEST(CommandLine, OutputThatCannotBeWrittenEndsWithExitCodeOne) {
    test::ScratchDir scratch("dalk-full-");
    const fs::path& base = scratch.path();
    // The program works in tree while its standard error goes to a file beside it, so neither the
    // listing nor the search meets that file.
    fs::create_directories(base / "tree");
    write_file(base / "tree" / "A.TXT", "ABC\n");
    for (const char* args : {"--version", "--help", "--names", "--real=A.TXT", "--run --spec=*.* --search=ABC"}) {
        // The shell leaves --spec=*.* as it stands, because no file in tree has a name beginning
        // with "--spec=" for the pattern to match. /dev/full opens normally and fails each write
        // with ENOSPC.
        std::string command = "cd '" + (base / "tree").string() + "' && DALK_CONFIG= " + DALK_BINARY + " " + args +
                              " >/dev/full 2>'" + (base / "err").string() + "'";
        int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args << ": " << status;
        EXPECT_EQ(read_file(base / "err"), "dalk: write error: No space left on device\n") << args;
    }
    // The trail is a file and does not pass through /dev/full, so it tells a run that failed only
    // in printing its counts from one that never searched.
    EXPECT_NE(read_file(base / "tree" / "DALK.LOG").find("A.TXT"), std::string::npos);  // the run went through
}

TEST(CommandLine, OptionsFillInTheFormAsTypedValues) {
    pty::Options o;
    // Path, sub-dirs, specs, audit and case are given in lower case and expected in capitals; the
    // search and new strings must keep their letters as given, and the action word is taken in
    // capitals too.
    o.args = {"--path=c:\\tmp", "--subdirs=n", "--spec=*.txt", "--spec=read*.*", "--search=Abc",
              "--action=REPLACE", "--audit=run.log", "--summary", "--new=xy", "--case=n"};
    pty::Program p(o);
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    ASSERT_TRUE(p.wait_for_text("In Summary"));
    const pty::VtScreen& s = p.screen();
    auto at = [&](int row, int col, int n) {
        std::string text;
        for (int c = col; c < col + n; ++c) text += static_cast<char>(s.cp437_at(row, c));
        return text;
    };
    // The blank at the end is part of the check: C:\TMP fills six cells and the seventh must be
    // empty, or a longer value would pass as well.
    EXPECT_EQ(at(5, 25, 7), "C:\\TMP ");
    EXPECT_EQ(at(5, 75, 1), "N");
    EXPECT_EQ(at(6, 25, 6), "*.TXT ");
    EXPECT_EQ(at(6, 43, 7), "READ*.*");
    EXPECT_EQ(at(8, 25, 4), "Abc ");
    EXPECT_EQ(at(9, 25, 2), " 3");  // the length follows the string
    EXPECT_EQ(at(11, 25, 31), "Replace - Files WILL be updated");
    EXPECT_EQ(at(12, 25, 8), "RUN.LOG ");
    EXPECT_EQ(at(12, 67, 10), "In Summary");
    EXPECT_EQ(at(14, 25, 3), "xy ");
    EXPECT_EQ(at(15, 25, 2), " 2");
    EXPECT_EQ(at(17, 25, 1), "N");
    p.send_key("ESC");
    EXPECT_EQ(p.wait_exit(), 0);
}

TEST(CommandLine, NamesAndRealShowTheDosViewOfATreeWithLongNames) {
    test::ScratchDir scratch("dalk-names-");
    const fs::path& tree = scratch.path();
    fs::create_directories(tree / "sub dir");
    write_file(tree / ".bashrc", "1");
    write_file(tree / "CMakeLists.txt", "22");
    write_file(tree / "index.html", "333");
    chmod((tree / "index.html").c_str(), 0444);
    write_file(tree / "my file.txt", "4444");
    // This name and the next differ only in case, so the scratch directory has to be on a
    // case-sensitive file system.
    write_file(tree / "NOTES.TXT", "55555");
    write_file(tree / "notes.txt", "666666");
    write_file(tree / "sub dir" / "Deep Name.markdown", "7");

    pty::Finished names = pty::run_command({"--names"}, tree);
    EXPECT_EQ(names.code, 0) << names.err;
    // A name that does not fit 8.3 gets up to six letters, ~1 and three letters of extension:
    // CMakeLists.txt gives CMAKEL~1.TXT, index.html INDEX~1.HTM, and my file.txt loses its space.
    // notes.txt would be NOTES.TXT, but that is taken, hence NOTES~1.TXT. The leading dot shows as
    // H, mode 0444 as R, and a directory as D with size 0. Rows follow the DOS names, and the file
    // inside sub dir is not listed.
    EXPECT_EQ(names.out,
              "BASHRC~1      -H--A           1  .bashrc\n"
              "CMAKEL~1.TXT  ----A           2  CMakeLists.txt\n"
              "INDEX~1.HTM   R---A           3  index.html\n"
              "MYFILE~1.TXT  ----A           4  my file.txt\n"
              "NOTES.TXT     ----A           5  NOTES.TXT\n"
              "NOTES~1.TXT   ----A           6  notes.txt\n"
              "SUBDIR~1      ---D-           0  sub dir\n");
    EXPECT_EQ(names.err, "");

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;
    };
    const std::string root = tree.string();
    const Case cases[] = {
        {{"--names", "subdir~1"}, 0, "DEEPNA~1.MAR  ----A           1  Deep Name.markdown\n", ""},
        {{"--names=SUBDIR~1\\"}, 0, "DEEPNA~1.MAR  ----A           1  Deep Name.markdown\n", ""},
        {{"--real", "MYFILE~1.TXT"}, 0, root + "/my file.txt\n", ""},
        {{"--real=SUBDIR~1\\DEEPNA~1.MAR"}, 0, root + "/sub dir/Deep Name.markdown\n", ""},
        {{"--real", "notes~1.txt"}, 0, root + "/notes.txt\n", ""},
        {{"--real", "SUBDIR~1\\.."}, 0, root + "\n", ""},
        {{"--real", "C:\\"}, 0, "/\n", ""},
        {{"--real", "C:"}, 0, "/\n", ""},
        {{"--real", ".", "--keep-line-ends"}, 0, root + "\n", ""},  // no field: taken
        {{"--real", "MYFILE.TXT"}, 1, "", "dalk: MYFILE.TXT: No such file or directory\n"},
        {{"--real", "D:\\X"}, 1, "", "dalk: D:\\X: No such file or directory\n"},
        {{"--names", "NOPE"}, 1, "", "dalk: NOPE: No such file or directory\n"},
        {{"--names", "NOTES.TXT"}, 1, "", "dalk: NOTES.TXT: Not a directory\n"},
    };
    for (const Case& c : cases) {
        pty::Finished f = pty::run_command(c.args, tree);
        EXPECT_EQ(f.code, c.code) << c.args.back();
        EXPECT_EQ(f.out, c.out) << c.args.back();
        EXPECT_EQ(f.err, c.err) << c.args.back();
    }
}
