// fnsplit: drive, directory, name and extension of a path.
#include <cstring>
#include <gtest/gtest.h>

#include "dos/dos.h"

namespace {

// The path is the input and the other four are the parts expected from it; a part the path lacks
// is an empty string, not null.
struct Split {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
};

// Blanks at the end are not trimmed as such: "README" with six blanks keeps two of them, filling
// the 8 characters of a name, while those after ".TXT" fall beyond the 4 of an extension.
const Split cases[] = {
    {"C:\\DOCS\\NOTES.TXT", "C:", "\\DOCS\\", "NOTES", ".TXT"},
    {"NOTES.TXT", "", "", "NOTES", ".TXT"},
    {"   A.B", "", "", "A", ".B"},  // leading blanks skipped
    {"C:NAME", "C:", "", "NAME", ""},
    {"C:", "C:", "", "", ""},
    {"\\", "", "\\", "", ""},
    {"SUB/DIR/F.C", "", "SUB/DIR/", "F", ".C"},
    {"A.B.C", "", "", "A.B", ".C"},  // the extension from the last dot
    {"DIR.X\\FILE", "", "DIR.X\\", "FILE", ""},
    {"LONGFILENAME.TEXT", "", "", "LONGFILE", ".TEX"},  // name cut to 8, extension to 4
    {"*.BAT       ", "", "", "*", ".BAT"},
    {"README      ", "", "", "README  ", ""},
    {".BAT", "", "", "", ".BAT"},
    {"", "", "", "", ""},
    {"NOTES.TXT   ", "", "", "NOTES", ".TXT"},
};

TEST(DosSplit, PartsOfAPath) {
    for (const Split& c : cases) {
        // Each size is the longest part plus its terminator: 2, 65, 8 and 4 characters.
        char drive[3], dir[66], name[9], ext[5];
        dos::fnsplit(c.path, drive, dir, name, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
}

TEST(DosSplit, DirectoryCutTo65AndNothingWrittenPastTheTerminator) {
    // The directory part is 71 characters with its backslash, so the cut to 65 drops the backslash
    // too.
    std::string path(70, 'D');
    path += "\\F.X";
    char drive[3], dir[66], name[9], ext[5];
    // The filler makes any byte written past a terminator visible.
    std::memset(dir, '#', sizeof dir);
    std::memset(name, '#', sizeof name);
    std::memset(ext, '#', sizeof ext);
    std::memset(drive, '#', sizeof drive);
    dos::fnsplit(path.c_str(), drive, dir, name, ext);
    EXPECT_EQ(std::strlen(dir), 65u);
    EXPECT_EQ(std::string(dir), std::string(65, 'D'));
    EXPECT_EQ(drive[0], 0);
    EXPECT_EQ(drive[1], '#');  // an empty part: the terminator alone
    EXPECT_STREQ(name, "F");
    // "F" and its terminator take indexes 0 and 1.
    EXPECT_EQ(name[2], '#');
    EXPECT_STREQ(ext, ".X");
    EXPECT_EQ(ext[3], '#');
}

TEST(DosSplit, PartsNotWantedMayBeNull) {
    char name[9];
    dos::fnsplit("C:\\A\\B.C", nullptr, nullptr, name, nullptr);
    EXPECT_STREQ(name, "B");
}

}  // namespace
