// The parameter form: its thirteen fields on the frame's form window, their
// templates, conversions and help categories, and the moves between them.
#include <gtest/gtest.h>

#include "support/param_form_fixture.h"
#include "kit/form.h"
#include "kit/keyboard.h"

using namespace formtest;
using kit::KeyCode;
namespace key = kit::key;

namespace {

// No key is typed beforehand, so the first stop shows the form untouched. The result 1 is the one
// Esc gives too; a completed form returns 0.
TEST_F(ParamForm, TheFirstTurnShowsThePromptsAndTheInitialValues) {
    Stops stops(h);
    EXPECT_EQ(dalk::read_form(), 1);
    const Seen& s = stops.first();
    struct Prompt {
        int row, col;
        const char* text;
    };
    const Prompt prompts[] = {
        {5, 2, "Path For Files:"}, {5, 53, "Include Sub-dirs?:"}, {6, 2, "File Specs (*.BAT):"},
        {8, 2, "Search String:"}, {9, 2, "Search String Length:"}, {11, 2, "Action:"},
        {12, 2, "Audit Trail File Name:"}, {14, 2, "New     String:"}, {15, 2, "New     String Length:"},
        {17, 2, "Is CaSe SiGnIfIcAnT?:"},
    };
    for (const Prompt& p : prompts) {
        int n = static_cast<int>(std::strlen(p.text));
        EXPECT_EQ(s.text(p.row, p.col, n), p.text);
        for (int c = p.col; c < p.col + n; ++c) EXPECT_EQ(s.attr(p.row, c), 30) << p.text;
    }
    // Entry 0 is a filler, so that the index is the field number, 1 to 13. Each string has the
    // full width of its field, blanks included, because field_text is compared over the whole
    // field.
    const std::string want[14] = {
        "", std::string(25, ' '), "Y", std::string(12, ' '), std::string(12, ' '), std::string(12, ' '),
        std::string(50, ' '), " 0", padded(dalk::sr_text[2], 44), padded("DALK.LOG", 40),
        "In Detail  ", std::string(50, ' '), " 0", "Y",
    };
    for (int f = 1; f <= 13; ++f) {
        EXPECT_EQ(field_text(s, f), want[f]) << "field " << f;
        // Only the field with the cursor, field 1 here, has attribute 79. The assertion is fatal
        // so that one wrong field does not report every one of its positions.
        for (int p = 0; p < FIELD[f].len; ++p)
            ASSERT_EQ(s.attr(FIELD[f].row, FIELD[f].col + p), f == 1 ? 79 : 27) << "field " << f;
    }
    EXPECT_EQ(cursor_at(s), (At{1, 0}));
}

class MonoParamForm : public ParamForm {
protected:
    // The argument selects the monochrome variant of the fixture, in which the attributes are
    // mapped: the prompts' 30 becomes 0x0F and the resting fields' 27 becomes 0x70.
    MonoParamForm() : ParamForm(true) {}
};

TEST_F(MonoParamForm, TheFieldBeingEditedIsBrightOnBlackTheOthersBlackOnGrey) {
    Stops stops(h);
    dalk::read_form();
    const Seen& s = stops.first();
    EXPECT_EQ(s.attr(5, 25), 0x0F);
    EXPECT_EQ(s.attr(5, 75), 0x70);
    EXPECT_EQ(s.attr(17, 25), 0x70);
    EXPECT_EQ(s.attr(5, 2), 0x0F);  // a prompt: 30 mapped
}

struct TemplateCase {
    int field;
    char typed;
    bool accepted;
};

void PrintTo(const TemplateCase& c, std::ostream* os) { *os << "field " << c.field << " '" << c.typed << "'"; }

class Templates : public ParamForm, public ::testing::WithParamInterface<TemplateCase> {};

// Home puts the cursor on the first position, so an accepted character replaces what stands there
// and moves the cursor to 1. A refused one changes neither: field 9 still begins with the D of
// DALK.LOG, the other fields with a blank.
TEST_P(Templates, AcceptOrRefuseTheCharacter) {
    const TemplateCase& c = GetParam();
    type_keys(tabs_to(c.field));
    // The cast to unsigned keeps a character above 0x7F from turning into a negative key code.
    type({key::HOME, kit::key_for_char(static_cast<uint8_t>(c.typed))});
    Stops stops(h);
    dalk::read_form();
    const Seen& s = stops.first();
    char first = static_cast<char>(s.ch(FIELD[c.field].row, FIELD[c.field].col));
    char before = c.field == 9 ? 'D' : ' ';
    EXPECT_EQ(first, c.accepted ? c.typed : before);
    EXPECT_EQ(cursor_at(s), (At{c.field, c.accepted ? 1 : 0}));
}

// Five fields with four characters each make 20 cases. Six are accepted: the two wildcards in the
// file specs, fields 3 to 5. The path and the audit name refuse wildcards, and all five fields
// refuse the slash and the comma.
std::vector<TemplateCase> template_cases() {
    std::vector<TemplateCase> cases;
    for (int f : {1, 3, 4, 5, 9})
        for (char ch : {'*', '?', '/', ','}) cases.push_back({f, ch, f >= 3 && f <= 5 && (ch == '*' || ch == '?')});
    return cases;
}

// Test names may hold only letters, digits and underscores, so the character is spelled out, as in
// Field3Star.
std::string template_case_name(const ::testing::TestParamInfo<TemplateCase>& info) {
    const char* name = info.param.typed == '*' ? "Star" : info.param.typed == '?' ? "Question"
                     : info.param.typed == '/' ? "Slash" : "Comma";
    return "Field" + std::to_string(info.param.field) + name;
}

INSTANTIATE_TEST_SUITE_P(NamesAndPatterns, Templates, ::testing::ValuesIn(template_cases()),
                         template_case_name);

// Ctrl-Home and three Shift-Tabs go from field 6 by way of 1, 13 and 12 to 11, which avoids the
// menus of fields 8 and 10. Up then reaches field 9 in the column where "new" ended, hence the
// Home. Typing overwrites: "log" replaces the first three letters of DALK.LOG and gives LOGK.LOG.
TEST_F(ParamForm, PathSpecsAndAuditNameTurnUpperCaseTheStringsKeepTheirCase) {
    type({"c:\\data", key::TAB, key::TAB, "*.bat", key::TAB, key::TAB, key::TAB, "Abc", key::CTRL_HOME,
          key::SHIFT_TAB, key::SHIFT_TAB, key::SHIFT_TAB, "new", key::UP, key::HOME, "log"});
    Stops stops(h);
    dalk::read_form();
    const Seen& s = stops.first();
    EXPECT_EQ(field_text(s, 1), padded("C:\\DATA", 25));
    EXPECT_EQ(field_text(s, 3), padded("*.BAT", 12));
    EXPECT_EQ(field_text(s, 6), padded("Abc", 50));
    EXPECT_EQ(field_text(s, 11), padded("new", 50));
    EXPECT_EQ(field_text(s, 9), padded("LOGK.LOG", 40));
}

struct YesNoCase {
    const char* name;
    Keys keys;
    const char* shown;
    At at;
};

void PrintTo(const YesNoCase& c, std::ostream* os) { *os << c.name; }

class YesNo : public ParamForm, public ::testing::WithParamInterface<YesNoCase> {};

// The field has a single position, so an accepted character fills it and the cursor moves on to
// field 3 without a Tab. A refused one leaves both the Y and the cursor.
TEST_P(YesNo, Field2TakesYOrNOrABlank) {
    const YesNoCase& c = GetParam();
    type({key::TAB});
    type(c.keys);
    Stops stops(h);
    dalk::read_form();
    EXPECT_EQ(field_text(stops.first(), 2), c.shown);
    EXPECT_EQ(cursor_at(stops.first()), c.at);
}

const YesNoCase YES_NO[] = {
    {"LowerYIsStoredAsYAndMovesOn", {"y"}, "Y", {3, 0}},
    {"NIsStoredAndMovesOn", {"n"}, "N", {3, 0}},
    {"XIsIgnored", {"X"}, "Y", {2, 0}},
    {"ABlankBlanksItAndMovesOn", {" "}, " ", {3, 0}},
};
INSTANTIATE_TEST_SUITE_P(ParamForm, YesNo, ::testing::ValuesIn(YES_NO),
                         [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
    const char* name;
    Keys keys;  // from the first position of the new-string length
    const char* shown;
    At at;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class LengthField : public ParamForm, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(LengthField, HoldsANumberRightJustified) {
    const LengthCase& c = GetParam();
    // Backwards from field 1 the moves wrap round to 13 and then reach 12, with no menu on the
    // way.
    type({key::SHIFT_TAB, key::SHIFT_TAB});
    type(c.keys);
    Stops stops(h);
    dalk::read_form();
    EXPECT_EQ(field_text(stops.first(), 12), c.shown);
    EXPECT_EQ(cursor_at(stops.first()), c.at);
}

// The field starts as " 0" with the cursor on the blank, so a 5 typed there makes "50". Tab keeps
// both digits. Enter and the dot drop what stands from the cursor on, here the 0, and push the
// rest to the right: " 5". An emptied field stays blank while it is edited and becomes " 0" only
// when it is left.
const LengthCase LENGTHS[] = {
    {"FiveOnTheFirstPositionGives50", {"5"}, "50", {12, 1}},
    {"EnterThenLeavesBlankFive", {"5", key::ENTER}, " 5", {13, 0}},
    {"TabLeaves50", {"5", key::TAB}, "50", {13, 0}},
    {"EmptiedByCtrlUShowsZeroOnceLeft", {key::CTRL_U}, "  ", {12, 0}},
    {"EmptiedByCtrlUThenLeft", {key::CTRL_U, key::TAB}, " 0", {13, 0}},
    {"DotNormalisesFromTheCursorAndMovesOn", {"5", key::DOT}, " 5", {13, 0}},
    {"KeypadDotLikewise", {"5", key::KEYPAD_DOT}, " 5", {13, 0}},
    {"TwoDigitsMoveOnWithTheLeadingZeroBlanked", {"07"}, " 7", {13, 0}},
    {"ALetterIsRefused", {"a"}, " 0", {12, 0}},
};
INSTANTIATE_TEST_SUITE_P(ParamForm, LengthField, ::testing::ValuesIn(LENGTHS),
                         [](const auto& info) { return std::string(info.param.name); });

struct MoveCase {
    const char* name;
    Keys keys;
    At at;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class Moves : public ParamForm, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Moves, TakeTheCursorThere) {
    type(GetParam().keys);
    Stops stops(h);
    dalk::read_form();
    EXPECT_EQ(cursor_at(stops.first()), GetParam().at);
}

// Up and Down pick the field nearest in columns on the next row that has one, and keep the column
// where the field covers it. Otherwise the cursor goes to the nearest end: column 75 of field 2
// lies beyond field 5, which spans 61 to 72, so Down lands on position 11. Tab and Shift-Tab wrap
// round, while Up, Down and typing stop at the edges of the form.
const MoveCase MOVES[] = {
    // Field 5's first position, column 61: 12 columns from field 1, 14 from field 2.
    {"UpFromField5FirstPositionToField1", {key::TAB, key::TAB, key::TAB, key::TAB, key::UP}, {1, 24}},
    // Its second position, column 62: 13 columns from both; the later field wins.
    {"UpFromField5SecondPositionToField2", {key::TAB, key::TAB, key::TAB, key::TAB, key::RIGHT, key::UP}, {2, 0}},
    {"UpFromField1Stays", {key::RIGHT, key::UP}, {1, 1}},
    {"UpFromField2Stays", {key::TAB, key::UP}, {2, 0}},
    {"DownFromField13Stays", {key::SHIFT_TAB, key::DOWN}, {13, 0}},
    {"DownFromField1ToField3", {key::RIGHT, key::RIGHT, key::DOWN}, {3, 2}},
    {"DownFromField2ToField5", {key::TAB, key::DOWN}, {5, 11}},
    {"UpFromField13ToField12", {key::SHIFT_TAB, key::UP}, {12, 0}},
    {"ShiftTabFromField1ToField13", {key::SHIFT_TAB}, {13, 0}},
    {"TabFromField13ToField1", {key::SHIFT_TAB, key::TAB}, {1, 0}},
    {"TypingPastTheEndOfField1", {"ABCDEFGHIJKLMNOPQRSTUVWXY"}, {2, 0}},
    {"TypingInField13Stays", {key::SHIFT_TAB, "N"}, {13, 0}},
    {"CtrlEndToField13", {key::CTRL_END}, {13, 0}},
    {"CtrlHomeFromField6", {key::TAB, key::TAB, key::TAB, key::TAB, key::TAB, key::CTRL_HOME}, {1, 0}},
};
INSTANTIATE_TEST_SUITE_P(ParamForm, Moves, ::testing::ValuesIn(MOVES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamForm, QueuedKeysAreReadFirstWithoutPoppingAMenu) {
    for (KeyCode k : {key::TAB, key::TAB}) kit::KBPUT(k);
    Stops first(h);
    dalk::read_form();
    EXPECT_EQ(cursor_at(first.first()), (At{3, 0}));

    // A second call starts in field 1 again, not in field 3 where the first one stopped: two steps
    // back from 1 lead to 12.
    for (KeyCode k : {key::SHIFT_TAB, key::SHIFT_TAB}) kit::KBPUT(k);
    Stops second(h);
    dalk::read_form();
    EXPECT_EQ(cursor_at(second.first()), (At{12, 0}));
    EXPECT_FALSE(action_menu_shown(second.first()));
    EXPECT_FALSE(summary_menu_shown(second.first()));
}

// The two lengths show both ways of leaving a number. The 3 in field 7 overwrites the blank of "
// 0" and Ctrl-Home keeps it as 30. In field 12 the first Enter cuts the 0 off and moves to 13,
// where the second Enter completes the form.
TEST_F(ParamForm, EnterInField13CompletesWithEveryBufferPadded) {
    type({"c:\\data", key::TAB, key::TAB, "*.txt", key::TAB, key::TAB, key::TAB, "abc", key::TAB, "3",
          key::CTRL_HOME, key::SHIFT_TAB, key::SHIFT_TAB, key::SHIFT_TAB, "xyz", key::TAB, "3", key::ENTER,
          key::ENTER});
    EXPECT_EQ(dalk::read_form(), 0);
    EXPECT_EQ(std::string(dalk::PATH), padded("C:\\DATA", 25));
    EXPECT_STREQ(dalk::SUBS, "Y");
    EXPECT_EQ(std::string(dalk::F_SPEC[0]), padded("*.TXT", 12));
    EXPECT_EQ(std::string(dalk::F_SPEC[1]), std::string(12, ' '));
    EXPECT_EQ(std::string(dalk::S_FROM), padded("abc", 50));
    EXPECT_STREQ(dalk::F_LEN_S, "30");  // typed on the first position, left by Tab
    EXPECT_EQ(std::string(dalk::ACTION), padded(dalk::sr_text[2], 44));
    EXPECT_EQ(std::string(dalk::AUDIT), padded("DALK.LOG", 40));
    EXPECT_STREQ(dalk::SUMM, "In Detail  ");
    EXPECT_EQ(std::string(dalk::S_TO), padded("xyz", 50));
    EXPECT_STREQ(dalk::T_LEN_S, " 3");  // left by Enter from the second position
    EXPECT_STREQ(dalk::CSE, "Y");
}

// The typed values reach the buffers only when the form completes, so even the n, which had
// already finished field 2, is dropped. S_FROM still changes in length: "old" comes back padded to
// 50. The screen returns to the old values as well.
TEST_F(ParamForm, EscLeavesEveryBufferAsItWas) {
    std::strcpy(dalk::S_FROM, "old");
    type({"c:\\new", key::TAB, "n", key::CTRL_Y, key::TAB, key::TAB, key::TAB, "x", key::ESC});
    EXPECT_EQ(dalk::read_form(), 1);
    EXPECT_EQ(std::string(dalk::PATH), std::string(25, ' '));
    EXPECT_STREQ(dalk::SUBS, "Y");
    EXPECT_EQ(std::string(dalk::S_FROM), padded("old", 50));
    EXPECT_STREQ(dalk::CSE, "Y");
    EXPECT_EQ(test::row_text(5, 25, 49), std::string(25, ' '));
    EXPECT_EQ(test::row_text(8, 25, 27), "old");
    EXPECT_EQ(test::row_text(9, 25, 26), " 0");
}

// A hot key handler takes no argument and returns nothing, so it hands its finding over here. -1
// means that it has not run.
int16_t help_shown = -1;
void show_help() { help_shown = kit::current_help_category(); }

TEST_F(ParamForm, EachFieldHasItsHelpCategory) {
    // Stops in fields 1 to 7, the action menu, 9, the detail menu, 11 to 13.
    auto tab = [&] { h.keys.type(key::TAB); };
    auto enter = [&] { h.keys.type(key::ENTER); };
    // Twelve actions make thirteen stops, the last being field 13. The seventh Tab enters field 8
    // and its menu opens, so Enter and not Tab leads on to field 9; the same holds for field 10.
    Stops stops(h, {tab, tab, tab, tab, tab, tab, tab, enter, tab, enter, tab, tab});
    dalk::read_form();
    // Fields 3 to 5 share category 4, so from field 6 on the category is one less than the field
    // number. An open menu reports 0.
    const int16_t want[] = {2, 3, 4, 4, 4, 5, 6, 0, 8, 0, 10, 11, 12};
    ASSERT_EQ(stops.seen.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(stops.at(i).help, want[i]) << "stop " << i;
}

TEST_F(ParamForm, F1ShowsTheFieldsCategoryAndLeavesTheFieldAlone) {
    kit::bind_hot_key(key::F1, show_help);
    help_shown = -1;
    type({key::TAB, key::TAB, key::TAB, key::TAB, key::TAB, "ab", key::F1});
    Stops stops(h);
    dalk::read_form();
    // The binding belongs to the kit and not to the fixture, so it is taken back before the
    // checks.
    kit::unbind_hot_key(key::F1);
    EXPECT_EQ(help_shown, 5);
    EXPECT_EQ(field_text(stops.first(), 6), padded("ab", 50));
    EXPECT_EQ(cursor_at(stops.first()), (At{6, 2}));
}

}  // namespace
