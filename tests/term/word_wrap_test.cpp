#include "term/word_wrap.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using term::wrap_words;

namespace {

const std::string NOTICE =
    "DALK needs a terminal of at least 80x24; this one is 70x25. Please enlarge it.\n(Ctrl-C quits.)";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace

TEST(WordWrap, BreaksAtBlanksAndCutsOnlyAWordLongerThanALine) {
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {NOTICE, 70,
         {"DALK needs a terminal of at least 80x24; this one is 70x25. Please", "enlarge it.", "(Ctrl-C quits.)"}},
        {NOTICE, 80, {"DALK needs a terminal of at least 80x24; this one is 70x25. Please enlarge it.",
                      "(Ctrl-C quits.)"}},
        {NOTICE, 12, {"DALK needs a", "terminal of", "at least", "80x24; this", "one is", "70x25.", "Please",
                      "enlarge it.", "(Ctrl-C", "quits.)"}},
        {"ab cd", 5, {"ab cd"}},            // a line exactly as wide as the terminal
        {"ab cd", 4, {"ab", "cd"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"ab abcdefghij c", 4, {"ab", "abcd", "efgh", "ij c"}},
        {"  ab   cd  ", 5, {"ab cd"}},      // blanks at the start and the end dropped
        {"ab   cd", 4, {"ab", "cd"}},       // the run of blanks at the break too
        {"a\n\nb", 10, {"a", "", "b"}},
        {"", 10, {""}},
        {"no width\nat all", 0, {"no width", "at all"}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines_of(wrap_words(c.text, c.width)), c.lines) << c.text << " in " << c.width;
}

// At every width no line is wider than the terminal and the words are all
// there, in their order; a line breaks inside a word only when the word is
// wider than the terminal.
TEST(WordWrap, EveryWidthKeepsTheWordsAndTheWidth) {
    for (int width = 1; width <= 100; ++width) {
        std::string wrapped = wrap_words(NOTICE, width);
        std::vector<std::string> lines = lines_of(wrapped);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), static_cast<size_t>(width)) << line;
            ASSERT_FALSE(line.empty());
            EXPECT_NE(line.front(), ' ');
            EXPECT_NE(line.back(), ' ');
            joined += line + "\n";
        }
        if (width >= 8) {  // "terminal", the longest word, fits
            EXPECT_EQ(words_of(joined), words_of(NOTICE)) << "width " << width;
        }
        std::string all, all_wrapped;
        for (const std::string& w : words_of(NOTICE)) all += w;
        for (const std::string& w : words_of(joined)) all_wrapped += w;
        EXPECT_EQ(all_wrapped, all) << "width " << width;
    }
}
