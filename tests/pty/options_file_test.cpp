// Default options of one's own: the lines of the options file are taken
// before the command line's, so a run with them is the run with the same
// options typed; a bad line is a usage error naming the file and the line;
// DALK_CONFIG, XDG_CONFIG_HOME and HOME say where the file is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty/command_run.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using test::files_of;
using test::read_file;
using test::write_file;
using Strings = std::vector<std::string>;

// Line ends of both kinds, a minified script, a node_modules directory.
void fill_tree(const fs::path& root) {
    fs::create_directories(root / "node_modules" / "lib");
    fs::create_directory(root / "sub");
    write_file(root / "notes.txt", "one ABC\nabc two\n");
    write_file(root / "run.sh", "#!/bin/sh\necho ABC\r\nexit\n");
    write_file(root / "app.min.js", "var a='ABC';\n");
    write_file(root / "node_modules" / "lib" / "index.js", "ABC\n");
    write_file(root / "sub" / "deep.txt", "xABCx\n");
}

Strings operator+(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string hint(const std::string& fault) { return "dalk: " + fault + " (try 'dalk --help')\n"; }

}  // namespace

TEST(OptionsFile, ARunWithTheFileIsTheRunWithItsOptionsTyped) {
    struct Case {
        std::string file;
        Strings with_file, typed;
        bool overruled = false;  // the command line gives every value the file gives
    };
    const Strings replace = {"--run", "--search=ABC", "--new=XYZ", "--action=replace"};
    const Strings all = replace + Strings{"--spec=*.*"};
    const Case cases[] = {
        {"--keep-line-ends\n", all, all + Strings{"--keep-line-ends"}},
        // Comments, empty lines and blanks around an option; an option
        // commented out is none.
        {"# my defaults\n\n   --keep-line-ends\t\n\t\n#--action=search\n", all, all + Strings{"--keep-line-ends"}},
        // A file with CR-LF line ends, without a last one.
        {"--keep-line-ends\r\n--exclude=node_modules\r\n--exclude=*.min.js", all,
         all + Strings{"--keep-line-ends", "--exclude=node_modules", "--exclude=*.min.js"}},
        // The command line's --exclude add to the file's.
        {"--exclude=node_modules\n", all + Strings{"--exclude=*.min.js"},
         all + Strings{"--exclude=node_modules", "--exclude=*.min.js"}},
        // Its file specs replace the file's; without any, the file's hold.
        {"--spec=*.TXT\n--spec=*.JS\n", replace + Strings{"--spec=*.SH"}, replace + Strings{"--spec=*.SH"}, true},
        {"--spec=*.TXT\n--spec=*.JS\n", replace, replace + Strings{"--spec=*.TXT", "--spec=*.JS"}},
        // Its values win; the file's stand where it gives none.
        {"--action=search\n--summary\n--audit=MINE.LOG\n--subdirs=N\n", all + Strings{"--detail"},
         all + Strings{"--audit=MINE.LOG", "--subdirs=N", "--detail"}},
        // A string's length goes with its string: the command line's
        // string follows its own length.
        {"--search=ABCD\n--search-length=4\n--new=LONGER\n--new-length=7\n", all,
         Strings{"--run", "--spec=*.*", "--search=ABC", "--new=XYZ", "--action=replace"}, true},
        {"--search=ABCD\n--search-length=4\n", Strings{"--run", "--spec=*.*", "--action=search"},
         Strings{"--run", "--spec=*.*", "--action=search", "--search=ABCD", "--search-length=4"}},
        // A '#' after the start of a line is the option's own.
        {"--search=#!\n--new=#?\n", Strings{"--run", "--spec=*.SH", "--action=replace"},
         Strings{"--run", "--spec=*.SH", "--action=replace", "--search=#!", "--new=#?"}},
        // Abbreviations as on the command line.
        {"--keep\n--exc=sub\n", all, all + Strings{"--keep-line-ends", "--exclude=sub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::ScratchDir config("dalk-config-"), with_file("dalk-with-"), typed("dalk-typed-"),
            without("dalk-without-");
        const fs::path options = config.path() / "options";
        write_file(options, c.file);
        for (const test::ScratchDir* tree : {&with_file, &typed, &without}) fill_tree(tree->path());
        // Each case's runs with an undo journal of their own, which no
        // earlier runs fill up (dropping a run is said on standard error).
        const std::string state = "XDG_STATE_HOME=" + (config.path() / "state").string();
        pty::Finished by_file =
            pty::run_command(c.with_file, with_file.path(), {}, {"DALK_CONFIG=" + options.string(), state});
        pty::Finished by_typing = pty::run_command(c.typed, typed.path(), {}, {state});
        pty::Finished by_none = pty::run_command(c.with_file, without.path(), {}, {state});
        EXPECT_EQ(by_file.code, 0) << by_file.err;
        EXPECT_EQ(by_file.code, by_typing.code);
        EXPECT_EQ(by_file.out, by_typing.out);
        EXPECT_EQ(by_file.err, by_typing.err);
        auto files = files_of(with_file.path());
        EXPECT_EQ(files, files_of(typed.path()));
        if (c.overruled) {
            EXPECT_EQ(files, files_of(without.path()));
        } else {
            EXPECT_NE(files, files_of(without.path()));  // the file made a difference
        }
        EXPECT_EQ(read_file(options), c.file);
    }
}

TEST(OptionsFile, ABadLineIsAUsageErrorNamingTheFileAndTheLine) {
    struct Case {
        std::string file;
        int line;
        std::string fault;
    };
    const Case cases[] = {
        {"--foo\n", 1, "unknown option '--foo'"},
        {"# defaults\n\n--path\n", 3, "option '--path' needs a value"},
        {"--keep-line-ends\n--spec *.TXT\n", 2, "unknown option '--spec *.TXT'"},
        {"--keep-line-ends --summary\n", 1, "unknown option '--keep-line-ends --summary'"},
        {"keep-line-ends\n", 1, "unexpected argument 'keep-line-ends'"},
        {"--keep-line-ends=yes\n", 1, "option '--keep-line-ends' takes no value"},
        {"--s=x\n", 1, "option '--s' is ambiguous"},
        {"--keep-line-ends\r\n--subdirs=x\r\n", 2, "--subdirs: Include Sub-dirs? does not take 'x'"},
        {"--spec=A\n--spec=B\n--spec=C\n--spec=D\n", 4, "--spec: at most three file specs"},
        {"--action=delete", 1, "--action: 'delete' is not search, replace or simulate"},
        {"--exclude=src/gen\n", 1, "--exclude: 'src/gen' is a path; GLOB matches one name"},
        {"--exclude=\n", 1, "--exclude: GLOB is empty"},
        // What the program is to do is for the command line to say.
        {"--run\n", 1, "--run cannot be given in an options file"},
        {"--names=SUB\n", 1, "--names cannot be given in an options file"},
        {"--real=SUB\n", 1, "--real cannot be given in an options file"},
        {"-h\n", 1, "--help cannot be given in an options file"},
        {"--version\n", 1, "--version cannot be given in an options file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        test::ScratchDir tree("dalk-bad-line-");
        write_file(tree.path() / "A.TXT", "ABC\n");
        const fs::path options = tree.path() / "my options";
        write_file(options, c.file);
        const std::string err = hint(options.string() + ":" + std::to_string(c.line) + ": " + c.fault);
        for (const Strings& args : {Strings{"--run", "--spec=*.*", "--search=ABC"}, Strings{}}) {
            pty::Finished f = pty::run_command(args, tree.path(), {}, {"DALK_CONFIG=" + options.string()});
            EXPECT_EQ(f.code, 2);
            EXPECT_EQ(f.err, err);
            EXPECT_EQ(f.out, "");
        }
        EXPECT_FALSE(fs::exists(tree.path() / "DALK.LOG"));  // no run
    }
    // A fault of the command line is its own, whatever the file holds.
    test::ScratchDir tree("dalk-bad-both-");
    write_file(tree.path() / "options", "--foo\n");
    pty::Finished f = pty::run_command({"--run", "--bar"}, tree.path(), {}, {"DALK_CONFIG=options"});
    EXPECT_EQ(f.code, 2);
    EXPECT_EQ(f.err, hint("unknown option '--bar'"));
}

// Each place holds a file of one bad option of its own, so the error names
// the file that was read; a run means that none was.
TEST(OptionsFile, DalkConfigXdgConfigHomeAndHomeSayWhereTheFileIs) {
    test::ScratchDir scratch("dalk-places-");
    const fs::path& base = scratch.path();
    const fs::path home = base / "home", xdg = base / "xdg", tree = base / "tree";
    for (const fs::path& dir : {home / ".config" / "dalk", xdg / "dalk", tree, base / "empty home"})
        fs::create_directories(dir);
    write_file(home / ".config" / "dalk" / "options", "--from-home\n");
    write_file(xdg / "dalk" / "options", "--from-xdg\n");
    write_file(base / "named", "--from-named\n");
    write_file(tree / "named here", "--from-here\n");
    write_file(tree / "A.TXT", "ABC\n");
    auto read_from = [](const fs::path& file, const std::string& option) {
        return hint(file.string() + ":1: unknown option '" + option + "'");
    };
    struct Case {
        Strings env;
        int code;
        std::string err;
    };
    const std::string HOME = "HOME=" + home.string(), XDG = "XDG_CONFIG_HOME=" + xdg.string();
    const Case cases[] = {
        {{HOME}, 2, read_from(home / ".config" / "dalk" / "options", "--from-home")},
        {{HOME, XDG}, 2, read_from(xdg / "dalk" / "options", "--from-xdg")},
        {{HOME, "XDG_CONFIG_HOME="}, 2, read_from(home / ".config" / "dalk" / "options", "--from-home")},
        {{HOME, "XDG_CONFIG_HOME=xdg"}, 2, read_from(home / ".config" / "dalk" / "options", "--from-home")},
        {{HOME, XDG, "DALK_CONFIG=" + (base / "named").string()}, 2, read_from(base / "named", "--from-named")},
        {{HOME, XDG, "DALK_CONFIG=named here"}, 2, read_from("named here", "--from-here")},
        // Set and empty: no file at all.
        {{HOME, XDG, "DALK_CONFIG="}, 0, ""},
        // No file in the usual place, or no place: the program as ever.
        {{"HOME=" + (base / "empty home").string()}, 0, ""},
        {{"XDG_CONFIG_HOME=" + (base / "empty home").string()}, 0, ""},
        {{}, 0, ""},
        // A file that DALK_CONFIG names must be there and be readable.
        {{HOME, "DALK_CONFIG=" + (base / "missing").string()}, 2,
         "dalk: " + (base / "missing").string() + ": No such file or directory\n"},
        {{HOME, "DALK_CONFIG=" + xdg.string()}, 2, "dalk: " + xdg.string() + ": Is a directory\n"},
        {{"XDG_CONFIG_HOME=" + base.string()}, 2,
         "dalk: " + (base / "dalk" / "options").string() + ": Is a directory\n"},
    };
    fs::create_directories(base / "dalk" / "options");  // a directory where the file would be
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.env));
        pty::Finished f = pty::run_command({"--run", "--spec=*.*", "--search=ABC", "--audit="}, tree, {}, c.env);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.err, c.err);
    }
}

// --help, --version, --names and --real fill in no form: they read no
// options file, so neither its field options nor a bad line stop them.
TEST(OptionsFile, TheCommandsThatFillInNoFormReadNoOptionsFile) {
    test::ScratchDir tree("dalk-listing-");
    write_file(tree.path() / "A.TXT", "ABC\n");
    write_file(tree.path() / "options", "--spec=*.TXT\n--search=ABC\n--summary\n--bad line\n");
    const Strings env = {"DALK_CONFIG=options"};
    pty::Finished names = pty::run_command({"--names"}, tree.path(), {}, env);
    EXPECT_EQ(names.code, 0);
    EXPECT_EQ(names.err, "");
    EXPECT_NE(names.out.find("A.TXT"), std::string::npos) << names.out;
    pty::Finished real = pty::run_command({"--real=A.TXT"}, tree.path(), {}, env);
    EXPECT_EQ(real.code, 0);
    EXPECT_EQ(real.out, (tree.path() / "A.TXT").string() + "\n");
    for (const char* option : {"--help", "--version"}) {
        pty::Finished f = pty::run_command({option}, tree.path(), {}, env);
        EXPECT_EQ(f.code, 0) << option;
        EXPECT_EQ(f.err, "") << option;
    }
}

// The form starts filled in by the file, the command line over it.
TEST(OptionsFile, TheFormShowsTheFilesValuesWithTheCommandLinesOverThem) {
    test::ScratchDir config("dalk-form-config-");
    write_file(config.path() / "options", "--spec=*.txt\n--spec=*.c\n--action=replace\n--audit=mine.log\n");
    pty::Options o;
    o.env = {"DALK_CONFIG=" + (config.path() / "options").string()};
    o.args = {"--audit=run.log", "--search=Abc"};
    pty::Program p(o);
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    ASSERT_TRUE(p.wait_for_text("RUN.LOG"));
    auto at = [&](int row, int col, int n) {
        std::string text;
        for (int c = col; c < col + n; ++c) text += static_cast<char>(p.screen().cp437_at(row, c));
        return text;
    };
    EXPECT_EQ(at(6, 25, 6), "*.TXT ");
    EXPECT_EQ(at(6, 43, 4), "*.C ");
    EXPECT_EQ(at(8, 25, 4), "Abc ");
    EXPECT_EQ(at(11, 25, 31), "Replace - Files WILL be updated");
    EXPECT_EQ(at(12, 25, 8), "RUN.LOG ");
    p.send_key("ESC");
    EXPECT_EQ(p.wait_exit(), 0);
}
