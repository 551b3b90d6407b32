// What a field accepts under each template and conversion, and how a
// numeric field holds its number, on one-field and two-field forms.
#include <gtest/gtest.h>

#include <cstring>

#include "support/form_fixture.h"
#include "kit/form.h"

using namespace kit;
using formtest::Keys;
using formtest::Stops;

namespace {

struct AcceptCase {
    const char* templ;
    char conv;
    const char* accepted;  // each stored as itself, or as listed in stored_as
    const char* stored_as;
    const char* refused;
};

const AcceptCase ACCEPTS[] = {
    {"F", 'U', "a:\\.~ ", "A:\\.~ ", "*?;,=+<>|/[]\""},
    {"W", 'U', "*?b ", "*?B ", ";,=+<>|/[]\""},
    {"?", '0', "a*?;/ ~", "a*?;/ ~", ""},
    {"%", '9', "07 ", "07 ", "a-+"},
    {"<YN>", 'U', "yN ", "YN ", "Xx1"},
    {"<YN>", '0', "Y ", "Y ", "yn"},
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << '"' << c.templ << "\" " << c.conv; }

class Accepts : public ::testing::TestWithParam<AcceptCase> {};

// A one-position field, the last of its form: a typed character stays in
// it, so the cell shows what was stored.
char store(char typed, const char* templ, char conv) {
    test::Headless h;
    char buf[8] = "Z";
    WOPEN(0, 0, 24, 79, 5, 7, 7);
    WINPBEG(27, 79);
    WINPDEF(1, 1, buf, templ, conv, 1, nullptr, 0);
    h.keys.type(key_for_char(static_cast<uint8_t>(typed)));
    Stops stops(h);
    WINPREAD();
    return static_cast<char>(stops.first().ch(1, 1));
}

TEST_P(Accepts, TypedCharacters) {
    const AcceptCase& c = GetParam();
    for (size_t i = 0; c.accepted[i]; ++i)
        EXPECT_EQ(store(c.accepted[i], c.templ, c.conv), c.stored_as[i]) << "'" << c.accepted[i] << "'";
    for (const char* r = c.refused; *r; ++r) EXPECT_EQ(store(*r, c.templ, c.conv), 'Z') << "'" << *r << "'";
}

INSTANTIATE_TEST_SUITE_P(Templates, Accepts, ::testing::ValuesIn(ACCEPTS));

// A numeric field of two positions then a text field.
class Numeric : public ::testing::Test {
protected:
    test::Headless h;
    char len[8] = {};
    char text[16] = "abc";
    void define(const char* start) {
        std::strcpy(len, start);
        WOPEN(0, 0, 24, 79, 5, 7, 7);
        WINPBEG(27, 79);
        WINPDEF(1, 10, len, "%%", '9', 1, nullptr, 0);
        WINPDEF(1, 30, text, "?????", '0', 1, nullptr, 0);
    }
    std::string shown() const { return test::row_text(1, 10, 11); }
};

TEST_F(Numeric, IsNormalisedWhenDefined) {
    const std::pair<const char*, const char*> cases[] = {
        {"", " 0"}, {"07", " 7"}, {"12", "12"}, {"0", " 0"}, {"5", " 5"}, {"00", " 0"}, {"7 ", " 7"}, {"123", "12"},
    };
    for (auto [start, want] : cases) {
        define(start);
        EXPECT_EQ(shown(), want) << '"' << start << '"';
        EXPECT_EQ(std::strlen(len), 2u);  // the buffer itself only brought to the length
    }
}

TEST_F(Numeric, WiderFieldsRightJustifyEveryDigit) {
    char wide[8] = "0 1 ";
    WOPEN(0, 0, 24, 79, 5, 7, 7);
    WINPBEG(27, 79);
    WINPDEF(1, 10, wide, "%%%%", '9', 1, nullptr, 0);
    EXPECT_EQ(test::row_text(1, 10, 13), "   1");
}

TEST_F(Numeric, EnterOnTheFirstPositionNormalisesInFull) {
    define("12");
    h.keys.type({key::ENTER});
    Stops stops(h);
    WINPREAD();
    EXPECT_EQ(stops.first().text(1, 10, 2), "12");
}

TEST_F(Numeric, DotOnTheFirstPositionBlanksTheWholeNumber) {
    define("12");
    h.keys.type({key::DOT});
    Stops stops(h);
    WINPREAD();
    EXPECT_EQ(stops.first().text(1, 10, 2), " 0");
    EXPECT_EQ(stops.first().screen.cursor.col, 30);
}

TEST_F(Numeric, DotInATextFieldIsACharacter) {
    define("12");
    h.keys.type({key::TAB, key::DOT, key::KEYPAD_DOT});
    Stops stops(h);
    WINPREAD();
    EXPECT_EQ(stops.first().text(1, 30, 5), "..c  ");
}

TEST_F(Numeric, CtrlRResetsToTheNormalisedBuffer) {
    define("");
    h.keys.type({key_for_char('9'), key::CTRL_R});
    Stops stops(h);
    WINPREAD();
    EXPECT_EQ(stops.first().text(1, 10, 2), " 0");
}

TEST_F(Numeric, CompletingInTheFieldNormalisesIt) {
    define("");
    // 5 on the first position gives 50; Del leaves "5 ".
    h.keys.type({key_for_char('5'), key::DEL, key::CTRL_ENTER});
    EXPECT_EQ(WINPREAD(), 0);
    EXPECT_STREQ(len, " 5");
}

TEST_F(Numeric, AbandoningShowsTheNormalisedBufferAgain) {
    define("");
    h.keys.type({key_for_char('9'), key_for_char('9'), key::ESC});
    EXPECT_EQ(WINPREAD(), 1);
    EXPECT_EQ(shown(), " 0");
    EXPECT_STREQ(len, "  ");
}

}  // namespace
