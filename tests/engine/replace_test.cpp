#include "engine/replace.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kit/text_ops.h"

using namespace dalk;

namespace {
std::vector<char> out(REPLACED_ROOM, '#');

// The result of one variant, or "(none)" when no occurrence was found.
std::string run(bool folded, const std::string& find, const std::string& rep, const std::string& text) {
    Change change(find.c_str(), rep.c_str());
    auto replace = folded ? chgi : chgc;
    char* end = replace(text.data(), text.size(), change, out.data(), nullptr);
    if (!end) return "(none)";
    EXPECT_EQ(*end, '\0');
    std::string changed(out.data(), end);
    // Told where the first occurrence is, the same.
    const char* first = folded ? change.find_folded(text.data(), text.data() + text.size())
                               : change.find_exact(text.data(), text.data() + text.size());
    end = replace(text.data(), text.size(), change, out.data(), first);
    EXPECT_EQ(std::string(out.data(), end), changed) << "told the first occurrence";
    return changed;
}

// The step-by-step replacement with the kit's search, delete and insert.
std::string reference(bool folded, const std::string& find, const std::string& rep, std::string text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.resize(text.size() * (rep.size() + 1) + 2, '\0');
    char* p = buf.data();
    int count = 0;
    for (;;) {
        char* hit = folded ? kit::STRIINC(find.c_str(), p) : kit::STRINC(find.c_str(), p);
        if (!hit) break;
        folded ? kit::STRIDEL(find.c_str(), p) : kit::STRDEL(find.c_str(), p);
        kit::STRINS(rep.c_str(), p, static_cast<int>(hit - p));
        p = hit + rep.size();
        ++count;
    }
    return count ? std::string(buf.data()) : "(none)";
}

struct Case {
    const char *find, *rep, *text, *exact, *folded;
};

const Case cases[] = {
    {"aa", "b", "aaa", "ba", "ba"},                       // no overlaps
    {"ab", "x", "abab", "xx", "xx"},                      // adjacent occurrences
    {"A", "AA", "AAA", "AAAAAA", "AAAAAA"},               // inserted text not searched
    {"ab", "xa", "abb", "xab", "xab"},                    // nor what it forms with the rest
    {"aa", "", "aaaa", "", ""},                           // empty new string deletes
    {"ab", "", "aabb", "ab", "ab"},
    {"abc", "xyz", "ABC aBc abc", "ABC aBc xyz", "xyz xyz xyz"},
    {"[x]", "y", "{X}", "(none)", "(none)"},              // only letters fold
    {"Q@", "!", "q`  q@", "(none)", "q`  !"},
    {"\xe9t\xe9", "e", "\xc9T\xc9 \xe9T\xe9", "(none)", "\xc9T\xc9 e"},
    {"IF ", "X", "IF \n", "X\n", "X\n"},                  // blanks of the length match
    {"IF ", "X", "IF\n", "(none)", "(none)"},
    {"IF ", "X", "IF(", "(none)", "(none)"},
    {"IF ", "X", "xIF", "(none)", "(none)"},
    {"b", "X  ", "abc\n", "aX  c\n", "aX  c\n"},           // new string with its blanks
    {"ab", "Z", "ab..ab", "Z..Z", "Z..Z"},                // at the very start and end
    {"abc", "abc", "xabcx\n", "xabcx\n", "xabcx\n"},      // changed, though equal
    {"abc", "x", "no occurrence\n", "(none)", "(none)"},
    {"zz", "x", "z", "(none)", "(none)"},                 // text shorter than the string
};
}  // namespace

TEST(Replace, BothVariantsOnTheEdgeCases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("find <") + c.find + "> new <" + c.rep + "> text <" + c.text + ">");
        EXPECT_EQ(run(false, c.find, c.rep, c.text), c.exact);
        EXPECT_EQ(run(true, c.find, c.rep, c.text), c.folded);
    }
}

TEST(Replace, NoOccurrenceLeavesTheOutputUntouched) {
    std::memset(out.data(), '#', 16);
    EXPECT_EQ(run(false, "abc", "x", "none here"), "(none)");
    EXPECT_EQ(out[0], '#');
}

// Random records over a small alphabet, a quarter of them long enough for
// the widest blocks of the search, against the kit's step-by-step
// replacement.
TEST(Replace, AgreesWithTheStepByStepReplacement) {
    std::mt19937 rng(7);
    const char alphabet[] = "aAbB c@`[{";
    auto pick = [&](int lo, int hi) {
        std::string s(std::uniform_int_distribution<int>(lo, hi)(rng), ' ');
        for (char& ch : s) ch = alphabet[std::uniform_int_distribution<int>(0, 9)(rng)];
        return s;
    };
    for (int i = 0; i < 4000; ++i) {
        std::string find = pick(1, i % 2 ? 2 : 6), rep = pick(0, 4), text = pick(0, i % 4 ? 150 : 700);
        for (bool folded : {false, true})
            ASSERT_EQ(run(folded, find, rep, text), reference(folded, find, rep, text))
                << "find <" << find << "> new <" << rep << "> text <" << text << "> folded " << folded;
    }
}

// The largest growth a record can take: 7999 one-character occurrences,
// each replaced by 50 characters.
TEST(Replace, TheLargestGrowthIsReplacedWhole) {
    std::string text(RECORD_CHARS, 'a');
    std::string rep(NEW_STRING_CHARS, 'x');
    std::string got = run(true, "A", rep, text);
    ASSERT_EQ(got.size(), REPLACED_ROOM - 1);
    EXPECT_EQ(got.find_first_not_of('x'), std::string::npos);
}

// The search reads many bytes at a time: a record that ends where readable
// memory ends is searched without a byte read past it, whatever its length.
TEST(Replace, NothingIsReadPastTheRecord) {
    const long page = sysconf(_SC_PAGESIZE);
    char* area = static_cast<char*>(mmap(nullptr, size_t(2 * page), PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area + page, size_t(page), PROT_NONE), 0);
    char* const limit = area + page;
    for (size_t len = 0; len <= 300; ++len) {
        std::string text(len, 'a');
        for (size_t i = 0; i < len; i += 7) text[i] = 'b';
        char* at = limit - len;
        std::memcpy(at, text.data(), len);
        // The last is long: its last start position lies far before the end.
        for (const char* find :
             {"ab", "ba", "a", "aab", "baaaaaab", "aaaaaabaaaaaabaaaaaabaaaaaabaaaaaabaaaaaabaaaaaab"}) {
            Change change(find, "");
            for (bool folded : {false, true}) {
                char* end = (folded ? chgi : chgc)(at, len, change, out.data(), nullptr);
                EXPECT_EQ(end ? std::string(out.data(), end) : "(none)", reference(folded, find, "", text))
                    << find << " in " << len << " characters";
            }
        }
    }
    munmap(area, size_t(2 * page));
}
