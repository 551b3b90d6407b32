// --exclude over a copy of a real tree: the system's headers with a .git
// directory, node_modules directories (one deep inside) and a minified
// script, each holding the search string. Nothing under an excluded
// directory is searched, and everything else is, as without --exclude.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pty/command_run.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using test::read_file;
using test::write_file;
using Strings = std::vector<std::string>;

// "Files Searched: " is 16 characters long; stol skips any padding after it and stops behind the
// digits. The label has to be in counts.
long files_searched(const std::string& counts) {
    return std::stol(counts.substr(counts.find("Files Searched: ") + 16));
}

// The names an audit trail In Summary gives, after its header.
std::set<std::string> trail_names(const std::string& trail) {
    // Being a set, it leaves the order in which a trail lists its files out of the comparison.
    std::set<std::string> names;
    std::istringstream lines(trail.substr(trail.find('\n', trail.find("SiGnIfIcAnT")) + 1));
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) names.insert(line);
    }
    return names;
}

}  // namespace

TEST(ExcludedNames, NothingUnderAnExcludedDirectoryIsSearched) {
    // Two trees, because each run writes DALK.LOG where it works, and a second run in the same
    // place would find the first one's trail.
    test::ScratchDir all("dalk-all-"), excluded("dalk-excluded-");
    const Strings unwanted = {"node_modules/pkg/index.h", "node_modules/pkg/lib/more.h",
                              "linux/android/node_modules/deep.h", "web/app.min.js"};
    for (const test::ScratchDir* t : {&all, &excluded}) {
        const fs::path& root = t->path();
        fs::copy("/usr/include/linux", root / "linux", fs::copy_options::recursive);
        for (const std::string& f : unwanted) {
            fs::create_directories((root / f).parent_path());
            write_file(root / f, "struct unwanted;\n");
        }
        // .git stays out of unwanted: it is hidden, so neither run lists it and it adds nothing to
        // the difference between them.
        fs::create_directories(root / ".git" / "objects" / "ab");
        write_file(root / ".git" / "HEAD", "struct ref;\n");
        write_file(root / ".git" / "objects" / "ab" / "cdef.h", "struct object;\n");
        // The near miss: *.min.js has to leave app.js alone.
        write_file(root / "web" / "app.js", "struct app;\n");
    }
    const Strings run = {"--run", "--spec=*.*", "--search=struct", "--action=search", "--summary"};
    Strings with_excludes = run;
    with_excludes.insert(with_excludes.end(), {"--exclude=node_modules", "--exclude=*.min.js"});
    pty::Finished f_all = pty::run_command(run, all.path());
    pty::Finished f_excluded = pty::run_command(with_excludes, excluded.path());
    ASSERT_EQ(f_all.code, 0) << f_all.err;
    ASSERT_EQ(f_excluded.code, 0) << f_excluded.err;
    EXPECT_EQ(files_searched(f_all.out) - files_searched(f_excluded.out), static_cast<long>(unwanted.size()));
    // Without this, the difference of 4 could also come from two runs that searched next to
    // nothing else.
    EXPECT_GT(files_searched(f_excluded.out), 500);  // the headers

    std::set<std::string> names_all = trail_names(read_file(all.path() / "DALK.LOG"));
    std::set<std::string> names_excluded = trail_names(read_file(excluded.path() / "DALK.LOG"));
    // The trail gives DOS names: node_modules shortens to NODE_M~1, and app.min.js keeps only its
    // last dot, which gives APPMIN~1.JS.
    const std::set<std::string> unwanted_names = {"NODE_M~1\\PKG\\INDEX.H", "NODE_M~1\\PKG\\LIB\\MORE.H",
                                                  "LINUX\\ANDROID\\NODE_M~1\\DEEP.H", "WEB\\APPMIN~1.JS"};
    std::set<std::string> expected = names_all;
    // erase returns 1 only for a name that was present, so this also shows that the run without
    // --exclude did search each unwanted file, and that its absence from the other trail is the
    // option's doing.
    for (const std::string& name : unwanted_names) EXPECT_EQ(expected.erase(name), 1u) << name;
    EXPECT_EQ(names_excluded, expected);
    EXPECT_TRUE(names_excluded.count("WEB\\APP.JS"));
    for (const std::string& name : names_all) EXPECT_EQ(name.find("GIT"), std::string::npos) << name;  // hidden
}
