#include "shared/printable.h"

#include <gtest/gtest.h>

#include <string>

// Only what a terminal could take for a command is quoted: printable
// ASCII (backslashes too) and valid UTF-8 stay as they are.
TEST(Printable, QuotesWhatATerminalCouldTakeForACommand) {
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"C:\\DOCS\\NOTES.TXT", "C:\\DOCS\\NOTES.TXT"},
        {"\x1b]0;PWNED\x07\x1b[2J", "\\033]0;PWNED\\007\\033[2J"},
        {"a\nb\tc\rd", "a\\012b\\011c\\015d"},
        {std::string("nul\0end", 7), "nul\\000end"},
        {"del\x7f", "del\\177"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},  // é € and an emoji
        {"\xc2\xa0", "\xc2\xa0"},      // U+00A0, the first character past the C1 controls
        {"\xc2\x9b" "31m", "\\302\\23331m"},  // U+009B, CSI
        {"\x9b" "31m", "\\23331m"},     // a lone 0x9B, CSI to an 8-bit terminal
        {"Latin-1 \xe9t\xe9", "Latin-1 \\351t\\351"},
        {"\xc0\xaf", "\\300\\257"},     // an overlong '/'
        {"\xed\xa0\x80", "\\355\\240\\200"},  // a surrogate
        {"\xf4\x90\x80\x80", "\\364\\220\\200\\200"},  // past U+10FFFF
        {"cut \xe2\x82", "cut \\342\\202"},  // a character cut short at the end
    };
    for (const Case& c : cases) EXPECT_EQ(dalk::printable(c.text), c.shown) << c.shown;
}
