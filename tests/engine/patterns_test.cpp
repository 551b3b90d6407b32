/*
 * Writes file specifications into the F_SPEC slots, has compile_specs break them into drive,
 * directory, name and extension, and compares those pieces and the answers of name_matches with
 * expected values. All of this passes through globals, so a test resets the run state, fills the
 * slots, compiles, and only then matches.
 */
#include "engine/patterns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shared/run_state.h"

using namespace dalk;

namespace {
void compile(const char* spec) {
    reset_run_state();
    // Blanks pad the slot to 12 columns; a longer specification such as C:\DOS\*.EXE is not cut at
    // 12.
    std::snprintf(F_SPEC[0], sizeof F_SPEC[0], "%-12s", spec);
    // A blank slot matches no name, so a match can only come from slot 0.
    std::snprintf(F_SPEC[1], sizeof F_SPEC[1], "%-12s", "");
    std::snprintf(F_SPEC[2], sizeof F_SPEC[2], "%-12s", "");
    compile_specs();
}
}  // namespace

TEST(Patterns, CompileAndMatchAsDosWildcards) {
    const struct {
        const char *spec, *name, *ext;
        std::vector<const char*> match, miss;
    } cases[] = {
        {"*.BAT", "????????", "BAT", {"AUTOEXEC.BAT", "A.BAT"}, {"A.BA", "BAT", "A.TXT"}},
        {"*.*", "????????", "???", {"README", "A.B", "ABCDEFGH.IJK"}, {}},
        {"*", "????????", "   ", {"README", "A"}, {"A.B"}},
        {"*.", "????????", "   ", {"README"}, {"A.B"}},
        {"A*B.TXT", "A???????", "TXT", {"A.TXT", "AXYZ.TXT"}, {"B.TXT", "A.TX"}},
        {"??.T*", "??      ", "T??", {"A.T", "AB.TXT", "AB.TMP"}, {"ABC.TXT", "AB.X", "AB"}},
        {"README", "README  ", "   ", {"README"}, {"README.TXT", "READ"}},
        {"C:\\*.EXE", "????????", "EXE", {"DALK.EXE"}, {"DALK.COM"}},
        {".BAT", "        ", "BAT", {}, {"A.BAT"}},
        {"", "        ", "   ", {}, {"A", "A.B"}},
        {"LONGERNAME.C", "LONGERNA", "C  ", {"LONGERNA.C"}, {"LONGERNB.C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        compile(c.spec);
        EXPECT_STREQ(SF[0], c.name);
        EXPECT_STREQ(SE[0], c.ext);
        for (const char* n : c.match) EXPECT_EQ(name_matches(n), 1) << n;
        for (const char* n : c.miss) EXPECT_EQ(name_matches(n), 0) << n;
    }
}

TEST(Patterns, DriveAndDirectoryAreKeptApart) {
    compile("C:\\DOS\\*.EXE");
    EXPECT_STREQ(SD[0], "C:");
    EXPECT_STREQ(SP[0], "\\DOS\\");
}

TEST(Patterns, AnyOfTheThreeMatches) {
    reset_run_state();
    std::snprintf(F_SPEC[0], sizeof F_SPEC[0], "%-12s", "*.BAT");
    // The blank slot in the middle must not end the search before the third.
    std::snprintf(F_SPEC[1], sizeof F_SPEC[1], "%-12s", "");
    std::snprintf(F_SPEC[2], sizeof F_SPEC[2], "%-12s", "*.TXT");
    compile_specs();
    EXPECT_EQ(name_matches("A.BAT"), 1);
    EXPECT_EQ(name_matches("A.TXT"), 1);
    EXPECT_EQ(name_matches("A.DOC"), 0);
}
