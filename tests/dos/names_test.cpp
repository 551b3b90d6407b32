// DOS names of real directory entries: own 8.3 forms, numbered aliases,
// the same names whatever order the entries were made in.
#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "dos/dos.h"
#include "dos/names.h"
#include "support/temp_tree.h"

namespace {

// One file: the name it is created under and the DOS name it must be given.
struct Case {
    const char* real;
    const char* dos;
};

// Sorted by DOS name, as a search returns them.
const Case directory[] = {
    {"a.b.c", "AB~1.C"},
    {".bashrc", "BASHRC~1"},
    {"caf\xC3\xA9 menu.txt", "CAF_ME~1.TXT"},  // one '_' per non-ASCII character
    {"CMakeLists.txt", "CMAKEL~1.TXT"},
    {"document01.txt", "DOCUME~1.TXT"},
    {"document02.txt", "DOCUME~2.TXT"},
    {"document03.txt", "DOCUME~3.TXT"},
    {"document04.txt", "DOCUME~4.TXT"},
    {"document05.txt", "DOCUME~5.TXT"},
    {"document06.txt", "DOCUME~6.TXT"},
    {"document07.txt", "DOCUME~7.TXT"},
    {"document08.txt", "DOCUME~8.TXT"},
    {"document09.txt", "DOCUME~9.TXT"},
    {"document10.txt", "DOCUM~10.TXT"},  // two digits: the base gives up a character
    {"document11.txt", "DOCUM~11.TXT"},
    {"index.html", "INDEX~1.HTM"},
    {"MYFILE~1.TXT", "MYFILE~1.TXT"},  // a real name holds the first number
    {"my file.txt", "MYFILE~2.TXT"},
    {"NOTES.TXT", "NOTES.TXT"},  // byte-wise smaller than notes.txt: keeps the form
    {"notes.txt", "NOTES~1.TXT"},
    {"Readme", "README"},
    {"x[1]+y.txt", "X_1__Y~1.TXT"},
    {"~$lock.docx", "~$LOCK~1.DOC"},
};

// Fills one directory with every file of the table. Each file holds its own real name as its
// content, so that reading it through a DOS name shows which file that name led to.
void make_directory(const test::TempTree& tree, const std::string& dir, bool reversed) {
    tree.mkdir(dir);
    std::vector<Case> order(std::begin(directory), std::end(directory));
    if (reversed) std::reverse(order.begin(), order.end());
    for (const Case& c : order) tree.write(dir + "/" + c.real, c.real);
}

// The same files are made in two opposite orders, and both directories must give the same names. A
// numbering that followed the order of creation would pass in one directory at most.
TEST(DosNames, EveryEntryHasOneStableDosName) {
    test::TempTree tree;
    make_directory(tree, "forward", false);
    make_directory(tree, "reversed", true);
    for (const char* dir : {"FORWARD", "REVERSED"}) {
        SCOPED_TRACE(dir);
        // The hidden bit is needed for .bashrc to be returned; without it the count below would
        // fall one short. The results are compared index by index, so their order is tested along
        // with the names.
        std::vector<test::Found> found = test::search(std::string(dir) + "\\*.*", dos::FA_HIDDEN);
        ASSERT_EQ(found.size(), std::size(directory));
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].name, directory[i].dos);
            // The DOS name leads back to the real file.
            EXPECT_EQ(test::read_dos(std::string(dir) + "\\" + directory[i].dos), directory[i].real);
        }
        EXPECT_EQ(found[1].attrib, dos::FA_HIDDEN | dos::FA_ARCH);  // .bashrc
    }
}

TEST(DosNames, OwnFormRules) {
    struct Rule {
        const char* name;
        const char* form;  // null: needs an alias
    } rules[] = {
        {"readme", "README"},  {"a.txt", "A.TXT"},       {"ABCDEFGH.IJK", "ABCDEFGH.IJK"},
        {"x$%'-@{}.~!#", "X$%'-@{}.~!#"}, {"(a)&_^`.b", "(A)&_^`.B"},
        {"abcdefghi", nullptr}, {"a.abcd", nullptr}, {"a.b.c", nullptr}, {".profile", nullptr},
        {"a b", nullptr},      {"a.", nullptr},          {"a+b", nullptr},  {"a;b", nullptr},
        {"a=b", nullptr},      {"a,b", nullptr},         {"a[b]", nullptr}, {"\x7f", nullptr},
        {"caf\xC3\xA9", nullptr}, {"", nullptr},
    };
    // The second half of the condition guards the comparison: when a form is given for a name that
    // should have none, the first check reports it and the null form is not read.
    for (const Rule& r : rules) {
        dos::detail::DosName out;
        bool has = dos::detail::own_form(r.name, out);
        EXPECT_EQ(has, r.form != nullptr) << r.name;
        if (has && r.form) {
            EXPECT_EQ(out.view(), r.form) << r.name;
        }
    }
}

TEST(DosNames, AliasesOfOddNames) {
    // Names that are nothing but dots and blanks, or long runs of one stem.
    std::vector<dos::detail::DirEntry> entries;
    for (const char* n : {" ", "...", "..txt", "a long name with blanks.text", "ab.cde.fgh"})
        entries.push_back({n, {}, 0});
    // The names already stand in byte order, a blank (0x20) before a dot (0x2E), so the results
    // below can be read in the order of the list above.
    std::sort(entries.begin(), entries.end(),
              [](auto& a, auto& b) { return a.real.view() < b.real.view(); });
    dos::detail::assign_names(entries);
    std::vector<std::string> got;
    for (auto& e : entries) got.emplace_back(e.dos.view());
    // " " and "..." leave no stem, so they share one series and become ~1 and ~2. The dots before
    // "txt" start no extension. In "ab.cde.fgh" only the last dot does; the other is dropped and
    // its neighbours join as ABCDE.
    EXPECT_EQ(got, (std::vector<std::string>{"~1", "~2", "TXT~1", "ALONGN~1.TEX", "ABCDE~1.FGH"}));
}

// The tilde, the number and what is left of the base fill eight places, so a number of d digits
// leaves 7 - d characters: six before ~1, one before ~100000.
TEST(DosNames, AliasNumbersShortenTheBase) {
    std::vector<std::string> names(100001);
    std::vector<dos::detail::DirEntry> entries;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string number = std::to_string(i);
        // Padding to six digits makes the byte order of the names that of their numbers, so entry
        // i is due the alias number i + 1. The min keeps the unsigned subtraction from wrapping
        // should a number ever be longer than six digits.
        names[i] = "photograph" + std::string(6 - std::min<size_t>(6, number.size()), '0') + number + ".jpeg";
        entries.push_back({names[i].c_str(), {}, 0});
    }
    dos::detail::assign_names(entries);
    EXPECT_EQ(entries[0].dos.view(), "PHOTOG~1.JPE");
    EXPECT_EQ(entries[8].dos.view(), "PHOTOG~9.JPE");
    EXPECT_EQ(entries[9].dos.view(), "PHOTO~10.JPE");
    EXPECT_EQ(entries[99].dos.view(), "PHOT~100.JPE");
    EXPECT_EQ(entries[999].dos.view(), "PHO~1000.JPE");
    EXPECT_EQ(entries[9999].dos.view(), "PH~10000.JPE");
    EXPECT_EQ(entries[99999].dos.view(), "P~100000.JPE");
    EXPECT_EQ(entries[100000].dos.view(), "P~100001.JPE");
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](auto& e) { return e.dos.empty(); }));
}

TEST(DosNames, StemsThatMeetInTheirShortenedAliases) {
    // Twelve names of each of 3,000 stems ("G0000" and a sixth character):
    // each stem numbers its own from 1, and from 10 on the base gives up
    // its sixth character, so that ten stems then draw on one series, in
    // the order of the real names.
    std::vector<std::string> names;
    char name[32];
    for (int group = 0; group < 300; ++group)
        for (int variant = 0; variant < 10; ++variant)
            for (int k = 0; k < 12; ++k) {
                std::snprintf(name, sizeof name, "g%04d%d-%cx.txt", group, variant, 'a' + k);
                names.push_back(name);
            }
    std::vector<dos::detail::DirEntry> entries;
    // The entries are built only once names is complete: push_back may move the strings, and a
    // pointer taken from c_str() earlier could then dangle.
    for (const std::string& n : names) entries.push_back({n.c_str(), {}, 0});
    dos::detail::assign_names(entries);
    struct Expected {
        size_t at;
        const char* dos;
    };
    // The index is group * 120 + variant * 12 + k. Index 9 is the tenth name of G00000 and takes
    // G0000~10; that stem uses 10 to 12, so index 21, the tenth name of G00001, goes on at 13. Ten
    // stems with three such names each end at 39, which is index 119.
    for (const Expected& e : std::initializer_list<Expected>{{0, "G00000~1.TXT"},
                                                             {8, "G00000~9.TXT"},
                                                             {9, "G0000~10.TXT"},
                                                             {11, "G0000~12.TXT"},
                                                             {12, "G00001~1.TXT"},
                                                             {20, "G00001~9.TXT"},
                                                             {21, "G0000~13.TXT"},
                                                             {23, "G0000~15.TXT"},
                                                             {119, "G0000~39.TXT"},
                                                             {120, "G00010~1.TXT"},
                                                             {names.size() - 1, "G0299~39.TXT"}})
        EXPECT_EQ(entries[e.at].dos.view(), e.dos) << names[e.at];
    std::vector<std::string> given;
    for (auto& e : entries) given.emplace_back(e.dos.view());
    // Sorting puts equal names side by side for adjacent_find. It also brings an empty name to the
    // front, so the length of the first one, 12 as in G00000~1.TXT, answers for all of them.
    std::sort(given.begin(), given.end());
    EXPECT_EQ(std::adjacent_find(given.begin(), given.end()), given.end());
    EXPECT_EQ(given.front().size(), 12u);  // none left without a name
}

TEST(DosNames, LayoutAndWildcards) {
    using dos::detail::layout;
    using dos::detail::matches;
    struct M {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},      {"*.*", ".", true},          {"*.*", "..", true},
        {"*", "README", true},        {"*", "A.TXT", false},       {"*.", "README", true},
        {"?.TXT", "A.TXT", true},     {"?.TXT", "AB.TXT", false},  {"??.T*", "A.TXT", true},
        {"A*B.TXT", "AXYZ.TXT", true}, {"README", "README", true}, {"README", "READMEX", false},
        {".BAT", "A.BAT", false},     {"*.BAT", "X.BAT", true},    {"readme.*", "README.TXT", true},
        {"?", ".", true},             {"??", "..", true},          {"A*", ".", false},
        {"", "A", false},
    };
    for (const M& c : cases)
        EXPECT_EQ(matches(layout(c.pattern), layout(c.name)), c.match) << c.pattern << " " << c.name;
}

}  // namespace
