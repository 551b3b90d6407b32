// The help file reader on small files made here: the index, lines, pages.
#include <gtest/gtest.h>

#include "help/help_file.h"
#include "support/help_fixture.h"

using dalk::HelpFile;
using dalk::HelpLine;
using dalk::HelpLineKind;
using helptest::Category;
using helptest::help_image;
using helptest::MemoryBytes;
using helptest::record;

namespace {

// The text lines of the page at which the file stands, up to its end.
std::vector<std::string> page_lines(HelpFile& f) {
    std::vector<std::string> lines;
    // Each string is built from the length and not up to a zero byte, and it keeps the CR and LF.
    // The marker that ends the loop has been read as well, so the file then stands after it.
    HelpLine line;
    while (f.read_line(line) == HelpLineKind::text) lines.emplace_back(line.bytes, line.length);
    return lines;
}

std::string first_line(HelpFile& f) {
    HelpLine line;
    return f.read_line(line) == HelpLineKind::text ? std::string(line.bytes, line.length) : "<none>";
}

const std::vector<Category> two = {{1, "Start", "one\r\n*E\r\n"}, {2, "Path", "two\r\n*E\r\n"}};

}  // namespace

TEST(HelpFile, NeedsAnIndexLineBeginningWithStarI) {
    struct Case { std::string index_line; bool found; } cases[] = {
        {"*I\r\n", true}, {"*i index\r\n", true}, {"*X\r\n", false},
        {" *I\r\n", false}, {"I*\r\n", false},
    };
    for (const Case& c : cases) {
        MemoryBytes bytes(help_image(two, true, c.index_line));
        HelpFile f(bytes);
        EXPECT_EQ(f.find_number(2), c.found) << c.index_line;
    }
    MemoryBytes empty("");
    HelpFile f(empty);
    EXPECT_FALSE(f.find_number(1));
    EXPECT_FALSE(f.find_name("Start"));
}

// Category 2 is looked up before "Start", which comes earlier in the index, so each search has to
// begin again at the first record. Names must match over their whole length: "Star" and "Starts"
// both fail against "Start".
TEST(HelpFile, FindsByNumberAndByNameInEitherCase) {
    MemoryBytes bytes(help_image(two));
    HelpFile f(bytes);
    ASSERT_TRUE(f.find_number(2));
    EXPECT_EQ(first_line(f), "two\r\n");
    ASSERT_TRUE(f.find_name("sTaRt"));
    EXPECT_EQ(first_line(f), "one\r\n");
    EXPECT_FALSE(f.find_number(3));
    EXPECT_FALSE(f.find_name("Star"));
    EXPECT_FALSE(f.find_name("Starts"));
    EXPECT_FALSE(f.find_number(0));  // the terminator's number is never compared
}

// The names differ only in case, so both records match by number and by name, and their order in
// the index decides.
TEST(HelpFile, TheFirstOfTwoEqualRecordsWins) {
    MemoryBytes bytes(help_image({{7, "Same", "first\r\n*E\r\n"},
                                  {7, "SAME", "second\r\n*E\r\n"}}));
    HelpFile f(bytes);
    ASSERT_TRUE(f.find_number(7));
    EXPECT_EQ(first_line(f), "first\r\n");
    ASSERT_TRUE(f.find_name("same"));
    EXPECT_EQ(first_line(f), "first\r\n");
}

TEST(HelpFile, RecordBytesThatLookLikeLineEndsAreRead) {
    // Category 10 and 266 (0x010A) hold an LF in their numbers.
    MemoryBytes bytes(help_image({{10, "Ten", "ten\r\n*E\r\n"}, {266, "Big", "big\r\n*E\r\n"}}));
    HelpFile f(bytes);
    // The index has to be read as records of fixed size. Read as lines, it would break at the 0A
    // byte in these numbers and lose its place. The later record is looked up first, so the search
    // must pass over the earlier one.
    ASSERT_TRUE(f.find_number(266));
    EXPECT_EQ(first_line(f), "big\r\n");
    ASSERT_TRUE(f.find_number(10));
    EXPECT_EQ(first_line(f), "ten\r\n");
}

TEST(HelpFile, AnIndexWithoutTerminatorEndsAtTheEndOfTheFile) {
    // Two records and no terminator; the 11 text bytes after them are taken
    // for a record, cut short by the end of the file.
    const int32_t text_at = 4 + 2 * 36;
    MemoryBytes bytes("*I\r\n" + record(3, "Three", text_at) + record(4, "Four", text_at) +
                      "alpha\r\n*E\r\n");
    HelpFile f(bytes);
    // The text starts at 4 + 72 = 76, after the index line and two records of 36 bytes. Looking up
    // 4 does not get that far. Looking up 5 goes on into the text, where 11 bytes are too few for
    // a record, and the search ends.
    ASSERT_TRUE(f.find_number(4));
    EXPECT_EQ(first_line(f), "alpha\r\n");
    EXPECT_FALSE(f.find_number(5));
}

TEST(HelpFile, ARecordCutShortIsNotCompared) {
    std::string full = "*I\r\n" + record(1, "One", 0);
    // The first cut leaves only the two bytes of the number, and the second lacks just the last
    // byte of the record. The number 1 can be read in both, yet neither record may match.
    for (size_t cut : {size_t{4 + 2}, size_t{4 + 35}}) {
        MemoryBytes bytes(full.substr(0, cut));
        HelpFile f(bytes);
        EXPECT_FALSE(f.find_number(1)) << cut;
    }
}

TEST(HelpFile, NameFieldWithoutTerminatorIsThirtyCharacters) {
    std::string thirty(30, 'N');
    // Thirty letters fill the name field and leave no room for a zero byte, so the comparison must
    // stop at 30 or it would run into the text position. The text starts after two records, the
    // second being the terminator: 4 + 72.
    MemoryBytes bytes("*I\r\n" + record(5, thirty, 4 + 72) + record(0, "", -1) + "x\r\n*E\r\n");
    HelpFile f(bytes);
    EXPECT_TRUE(f.find_name(thirty.c_str()));
    EXPECT_FALSE(f.find_name(thirty.substr(0, 29).c_str()));
}

TEST(HelpFile, ATextPositionOutsideTheFileGivesAnEmptyCategory) {
    for (int32_t position : {-5, 100000}) {
        MemoryBytes bytes("*I\r\n" + record(1, "Bad", position) + record(0, "", -1) + "text\r\n*E\r\n");
        HelpFile f(bytes);
        // The record itself is good, so the category is found. The bad position shows only on
        // reading: the first line is already the end, and each page asked for comes out as page 0.
        ASSERT_TRUE(f.find_number(1));
        HelpLine line;
        EXPECT_EQ(f.read_line(line), HelpLineKind::end) << position;
        EXPECT_EQ(f.go_to_page(3), 0);
        EXPECT_EQ(f.read_line(line), HelpLineKind::end) << position;
    }
}

// The 100 characters come as 79 and then 21 with the line end. Only the last piece of a line has a
// CR and LF, so a writer that moves down at the line end keeps the pieces together.
TEST(HelpFile, LinesAreReadInPiecesOf79Bytes) {
    std::string hundred(100, 'x');
    MemoryBytes bytes(help_image({{1, "Long", hundred + "\r\n*E\r\n"}}));
    HelpFile f(bytes);
    ASSERT_TRUE(f.find_number(1));
    auto lines = page_lines(f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(79, 'x'));
    EXPECT_EQ(lines[1], std::string(21, 'x') + "\r\n");
}

TEST(HelpFile, MarkersInEitherCaseAndTheEndOfTheFile) {
    // A marker is a star and a letter at the start of a line, and the rest of that line is
    // ignored. A star alone, or one after the letter, makes ordinary text. Each case reads one
    // line for each kind listed.
    struct Case { std::string text; std::vector<HelpLineKind> kinds; } cases[] = {
        {"a\r\n*p\r\nb\r\n*e\r\nc\r\n",
         {HelpLineKind::text, HelpLineKind::page_break, HelpLineKind::text, HelpLineKind::end}},
        {"*P rest\r\n*E rest\r\n", {HelpLineKind::page_break, HelpLineKind::end}},
        {"*\r\nP*\r\n*E\r\n", {HelpLineKind::text, HelpLineKind::text, HelpLineKind::end}},
        // A last line without its LF is the end, not shown.
        {"a\r\nlast", {HelpLineKind::text, HelpLineKind::end}},
        {"a\r\n", {HelpLineKind::text, HelpLineKind::end}},
        // Ctrl-Z is a character like any other.
        {"\x1A\r\n*E\r\n", {HelpLineKind::text, HelpLineKind::end}},
    };
    for (const Case& c : cases) {
        MemoryBytes bytes(help_image({{1, "One", c.text}}));
        HelpFile f(bytes);
        ASSERT_TRUE(f.find_number(1));
        HelpLine line;
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(f.read_line(line), c.kinds[i]) << c.text << " line " << i;
    }
}

TEST(HelpFile, PagesCountFromZeroAndStopAtTheLast) {
    // n page breaks give n + 1 pages; an end line right after a break makes
    // the last page empty.
    struct Case { std::string text; int pages; std::string last_first_line; } cases[] = {
        {"only\r\n*E\r\n", 1, "only\r\n"},
        {"p0\r\n*P\r\np1\r\n*P\r\np2\r\n*E\r\n", 3, "p2\r\n"},
        {"p0\r\n*p\r\np1\r\n*P\r\n*E\r\n", 3, "<none>"},
        {"*E\r\n", 1, "<none>"},
        {"p0\r\n*P\r\np1\r\n", 2, "p1\r\n"},  // the end of the file ends it
    };
    for (const Case& c : cases) {
        MemoryBytes bytes(help_image({{1, "One", c.text}, {2, "Two", "other\r\n*E\r\n"}}));
        HelpFile f(bytes);
        ASSERT_TRUE(f.find_number(1));
        // Asking for page 99 goes to the last page and returns its number, so three pages give 2.
        // The file is left at the start of that page, which the next check reads.
        EXPECT_EQ(f.go_to_page(99), c.pages - 1) << c.text;
        EXPECT_EQ(first_line(f), c.last_first_line) << c.text;
        // Going back works from the end of the category as well, and a negative page counts as
        // page 0.
        EXPECT_EQ(f.go_to_page(-1), 0);
        EXPECT_EQ(f.go_to_page(1), c.pages > 1 ? 1 : 0);
    }
}

TEST(HelpFile, PagingStaysWithTheCategoryFoundLast) {
    MemoryBytes bytes(help_image({{1, "One", "a\r\n*P\r\nb\r\n*E\r\n"}, {2, "Two", "c\r\n*E\r\n"}}));
    HelpFile f(bytes);
    ASSERT_TRUE(f.find_number(1));
    // A search that fails must leave the category found before in place. Help depends on this when
    // a link leads nowhere and the old page has to be shown again.
    EXPECT_FALSE(f.find_name("Missing"));
    EXPECT_EQ(f.go_to_page(1), 1);
    EXPECT_EQ(first_line(f), "b\r\n");
}
