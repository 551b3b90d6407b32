// The help compiler (tools/helpc): good sources read back through the help
// file reader; bad ones are refused with the line at fault. And the help
// file that the build makes: every category the program needs, every link
// resolved, every page whole in the help window.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "help/help_file.h"
#include "help/help_writer.h"
#include "support/help_fixture.h"
#include "kit/window.h"
#include "support/headless.h"
#include "support/host_files.h"

using dalk::HelpFile;
using dalk::HelpLine;
using dalk::HelpLineKind;
using helptest::MemoryBytes;
using test::read_file;
using test::write_file;

namespace {

struct Compiled {
    // The exit status, or -1 when no temporary directory could be made or the compiler ended in
    // some way other than exiting, so neither case passes for 0 or 1.
    int status;
    std::string error;  // standard error
    std::string bytes;  // the file written, if any
};

// Runs the compiler on a source in a fresh temporary directory.
Compiled compile(const std::string& source) {
    char dir[] = "/tmp/helpc_test_XXXXXX";
    if (!mkdtemp(dir)) return {-1, "no temporary directory", ""};
    std::string d = dir;
    write_file(d + "/src.txt", source);
    std::string cmd = std::string(HELPC_BINARY) + " " + d + "/src.txt " + d + "/out.hlp 2>" + d + "/err";
    int rc = std::system(cmd.c_str());
    // Both files are read before the directory is removed. WEXITSTATUS means something only when
    // WIFEXITED holds, hence the -1 otherwise.
    Compiled c{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(d + "/err"), read_file(d + "/out.hlp")};
    std::system(("rm -rf " + d).c_str());
    return c;
}

// The page is counted from 0 within the category that the last find_number or find_name reached,
// so a find comes first. Reading stops at the first result that is not text.
std::vector<std::string> lines_of_page(HelpFile& f, int page) {
    std::vector<std::string> lines;
    f.go_to_page(page);
    HelpLine line;
    while (f.read_line(line) == HelpLineKind::text) lines.emplace_back(line.bytes, line.length);
    return lines;
}

}  // namespace

TEST(HelpCompiler, AGoodSourceReadsBack) {
    Compiled c = compile(
        "@# a comment\n"
        "\n"
        "@category 1 First\r\n"
        "{A:4E}Title\n"
        "See ^second one^ and 2^^3 {{x}.   \n"
        "\n"
        "@page\n"
        "@@at\tend\n"
        "{D:-,3}{C:20}{EL}\n"
        "\n"
        "\n"
        "@category 300 Second One\n");
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_EQ(c.error, "");
    MemoryBytes bytes(c.bytes);
    HelpFile f(bytes);
    ASSERT_TRUE(f.find_number(1));
    // {A:4E} is read as hexadecimal and becomes ESC, A and the byte 4E. {{ gives one brace, and
    // the blanks at the end of the line and the empty line after it are gone. The literal is split
    // after \x1B because A would otherwise be taken as another hexadecimal digit.
    EXPECT_EQ(lines_of_page(f, 0),
              (std::vector<std::string>{"\x1B" "A\x4ETitle\r\n", "See ^second one^ and 2^^3 {x}.\r\n"}));
    // @@ gives one @, and {C:20} is decimal, so its byte is \x14.
    EXPECT_EQ(lines_of_page(f, 1), (std::vector<std::string>{"@at\tend\r\n", "\x1B" "D-\x03\x1B" "C\x14\x1B" "EL\r\n"}));
    // A page number past the end goes to the last page and returns its number, here 1 of pages 0
    // and 1.
    EXPECT_EQ(f.go_to_page(5), 1);
    ASSERT_TRUE(f.find_name("SECOND ONE"));
    EXPECT_EQ(lines_of_page(f, 0), std::vector<std::string>{});
    ASSERT_TRUE(f.find_number(300));
    EXPECT_FALSE(f.find_number(2));
}

TEST(HelpCompiler, ABadSourceIsRefusedNamingTheLine) {
    const std::string cat = "@category 1 One\n";
    std::string fifteen, ten_links, links31;
    for (int i = 0; i < 15; ++i) fifteen += "line\n";
    for (int i = 0; i < 10; ++i) ten_links += "^One^ ";
    links31 = ten_links + "\n" + ten_links + "\n" + ten_links + "\n^One^\n";
    struct Case { std::string source; int line; std::string says; } cases[] = {
        {cat + "x\n" + std::string(78, 'y') + "\n", 3, "80 bytes"},
        {cat + std::string(68, 'y') + "\n", 2, "68 characters"},
        {cat + "\t\t\t\t\t\t\t\t\tx\n", 2, "73 characters"},
        {cat + fifteen, 16, "at most 14 lines"},
        {cat + links31, 5, "at most 30 links"},
        {"@category 1 " + std::string(30, 'n') + "\n", 1, "at most 29"},
        {cat + "@category 1 Two\n", 2, "already defined on line 1"},
        {cat + "@category 2 oNe\n", 2, "already used by category 1"},
        {cat + "see ^Nowhere^\n@category 2 Two\n", 2, "missing category \"Nowhere\""},
        {cat + "{I}then ^One^\n", 2, "cannot follow a tab or a command"},
        {cat + "\t^One^\n", 2, "cannot follow a tab or a command"},
        {cat + "^One\n", 2, "not closed"},
        {cat + "^One {I}^\n", 2, "cannot hold a command"},
        {cat + "{C:10}\n", 2, "byte 10"},
        {cat + "{A:0}\n", 2, "byte 0"},
        {cat + "{A:100}\n", 2, "out of range"},
        {cat + "{Q}\n", 2, "unknown command {Q}"},
        {cat + "{I\n", 2, "without its '}'"},
        {cat + "*p is not text\n", 2, "*P or *E"},
        {cat + "caf\xC3\xA9\n", 2, "printable ASCII"},
        {"text first\n" + cat, 1, "before the first @category"},
        {cat + "@pages\n", 2, "unknown directive @pages"},
        {"@category 0 Zero\n", 1, "from 1 to 32767"},
        {"@category 7\n", 1, "has no name"},
        {"@page\n", 1, "before the first @category"},
        {"@# nothing\n", 1, "no category"},
    };
    for (const Case& c : cases) {
        Compiled r = compile(c.source);
        EXPECT_EQ(r.status, 1) << c.source;
        EXPECT_NE(r.error.find("src.txt:" + std::to_string(c.line) + ": "), std::string::npos)
            << c.source << "\n" << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.source << "\n" << r.error;
        EXPECT_EQ(r.bytes, "") << "nothing is written";
    }
}

TEST(HelpCompiler, TheBuiltHelpFileHoldsEveryCategoryWhole) {
    MemoryBytes bytes(read_file(DALK_HLP));
    HelpFile f(bytes);
    test::Headless screen;
    kit::WOPEN(5, 5, 21, 74, 0, 64, 64);
    int links = 0;
    for (int16_t cat = 1; cat <= 12; ++cat) {
        ASSERT_TRUE(f.find_number(cat)) << cat;
        // 99 is meant to be past the end, which makes go_to_page return the last page number.
        int last = f.go_to_page(99);
        for (int page = 0; page <= last; ++page) {
            // Found again for each page, because the find_name calls below move the file to the
            // linked categories.
            ASSERT_TRUE(f.find_number(cat));
            std::vector<std::string> lines = lines_of_page(f, page);
            kit::WCLEAR(64);
            // Text starts on row 6, inside the border, and the bottom border is on row 21.
            // Fourteen lines therefore leave the cursor on row 20, still in the window.
            dalk::HelpWriter out(71, 64);
            out.home();
            // Fresh for each page, since write_line adds the links of every line to it.
            dalk::HelpLinks found;
            for (size_t i = 0; i < lines.size(); ++i) out.write_line(lines[i].c_str(), static_cast<int>(i), found);
            // No line wrapped and nothing scrolled: the cursor stands on the
            // row after the last line.
            EXPECT_EQ(kit::SCREEN.cursor.row - 6, static_cast<int>(lines.size())) << cat << "/" << page;
            for (int i = 0; i < found.count; ++i) {
                EXPECT_TRUE(f.find_name(found.link[i].text)) << cat << ": " << found.link[i].text;
                ++links;
            }
        }
    }
    EXPECT_GE(links, 11) << "category 1 leads to every field";
}
