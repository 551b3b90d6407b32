// The checks on a completed form: each failure with its message, its
// correction and the field the next form opens on; the normalisation
// after a pass; and one turn of the cycle that fails and opens the next
// form on the field at fault.
#include <gtest/gtest.h>

#include "dialogue/checks.h"
#include "dialogue/main_loop.h"
#include "support/param_form_fixture.h"
#include "kit/keyboard.h"

using namespace formtest;
namespace key = kit::key;
using dalk::check_parameters;

namespace {

// Runs dalk::check_parameters on form buffers filled by hand and compares what it leaves behind:
// the message, the length texts, the trimmed path and specs, and the strings cut or padded to
// their lengths. The cases are tables of small changes made to one valid set of buffers, which the
// Checks fixture writes anew for each test. A failing case also opens the next form, since the
// field it starts on is part of the result. The last test goes through dalk::cycle with typed keys
// instead, so that form, check and reopened form are seen working together.
void set(char* buffer, const std::string& text) { std::strcpy(buffer, text.c_str()); }

// The buffers as a completed form leaves them: every text padded to its
// field, the lengths right-justified.
class Checks : public ParamForm {
protected:
    // These values must pass every check, as the ExactLengths case with its empty change shows;
    // otherwise a failing case could fail for some reason other than its own change. Both lengths
    // fit their strings exactly, so one character more or one less in the length is enough to
    // fail.
    Checks() {
        set(dalk::PATH, padded("C:\\DATA", 25));
        set(dalk::SUBS, "Y");
        set(dalk::F_SPEC[0], padded("*.TXT", 12));
        set(dalk::F_SPEC[1], padded("", 12));
        set(dalk::F_SPEC[2], padded("", 12));
        set(dalk::S_FROM, padded("ABC", 50));
        set(dalk::F_LEN_S, " 3");
        set(dalk::S_TO, padded("XYZ", 50));
        set(dalk::T_LEN_S, " 3");
        set(dalk::CSE, "Y");
        set(dalk::AUDIT, padded("DALK.LOG", 40));
    }
};

// The change is a plain function pointer, so a lambda in the table can capture nothing and works
// on the global form buffers alone.
struct FailCase {
    const char* name;
    void (*change)();
    const char* message;
    int opens_on;
    // The raw buffer, not what the form shows: a length the check corrected is written without a
    // leading blank ("3"), one it left alone keeps its blank (" 3"). A length over 50 is reported
    // but not corrected, so "51" stays "51".
    const char* f_len_s;  // after the check
    const char* t_len_s;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class Failures : public Checks, public ::testing::WithParamInterface<FailCase> {};

// The check and the form must run in this order, because read_form opens on the field that the
// failed check chose. Checking stops at the first failure: with SUBS blank, CSE blank and a length
// of 60, only the SUBS message appears and "60" is left as it was.
TEST_P(Failures, ShowTheMessageAndOpenTheNextFormOnTheField) {
    const FailCase& c = GetParam();
    c.change();
    EXPECT_FALSE(check_parameters());
    // Comparing the whole list also proves that no second message was shown.
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_STREQ(dalk::F_LEN_S, c.f_len_s);
    EXPECT_STREQ(dalk::T_LEN_S, c.t_len_s);

    Stops stops(h);
    dalk::read_form();
    const Seen& s = stops.first();
    EXPECT_EQ(cursor_at(s), (At{c.opens_on, 0}));
    // Neither choice menu may have popped up on the way to the field at fault.
    EXPECT_FALSE(action_menu_shown(s) || summary_menu_shown(s));
    // A corrected length stands right-justified.
    EXPECT_EQ(field_text(s, 7), std::string(c.f_len_s).size() == 1 ? std::string(" ") + c.f_len_s : c.f_len_s);
    // A one-character text gets a blank in front: the check leaves "4" for WXYZ and the form shows
    // " 4". Texts of two characters, such as "51" or " 3", are compared as they are.
    EXPECT_EQ(field_text(s, 12), std::string(c.t_len_s).size() == 1 ? std::string(" ") + c.t_len_s : c.t_len_s);
}

// clang-format off
const FailCase FAILURES[] = {
    {"SubDirsBlank", [] { set(dalk::SUBS, " "); },
     "Include Sub-directories must be 'Y' or 'N'", 2, " 3", " 3"},
    {"NoFileSpec", [] { set(dalk::F_SPEC[0], padded("", 12)); },
     "You must specify a file spec", 3, " 3", " 3"},
    {"SearchStringOfBlanksOnly", [] { set(dalk::S_FROM, padded("", 50)); },
     "You must specify a source string", 6, " 3", " 3"},
    {"SearchLengthTooSmall", [] { set(dalk::F_LEN_S, " 2"); },
     "Search string length greater than search string", 7, "3", " 3"},
    {"SearchLengthLeftAtZero", [] { set(dalk::F_LEN_S, " 0"); },
     "Search string length greater than search string", 7, "3", " 3"},
    {"SearchLengthOver50", [] { set(dalk::F_LEN_S, "51"); },
     "Search string length must be 50 or less", 7, "51", " 3"},
    {"SearchLength99", [] { set(dalk::F_LEN_S, "99"); },
     "Search string length must be 50 or less", 7, "99", " 3"},
    {"NewStringLongerThanItsLength", [] { set(dalk::S_TO, padded("WXYZ", 50)); },
     "New string larger than new string length", 12, " 3", "4"},
    {"NewLengthOver50", [] { set(dalk::T_LEN_S, "51"); },
     "New string length must be 50 or less", 12, " 3", "51"},
    {"CaseBlank", [] { set(dalk::CSE, " "); },
     "Case Significant must be 'Y' or 'N'", 13, " 3", " 3"},
    {"BothLengthsTooSmallShowOnlyTheFirst", [] { set(dalk::F_LEN_S, " 2"); set(dalk::S_TO, padded("WXYZ", 50)); },
     "Search string length greater than search string", 7, "3", " 3"},
    {"TheFirstFailureInOrderWins", [] { set(dalk::SUBS, " "); set(dalk::CSE, " "); set(dalk::F_LEN_S, "60"); },
     "Include Sub-directories must be 'Y' or 'N'", 2, "60", " 3"},
    {"ALongSearchStringWithAShortLengthIsCorrectedFirst", [] { set(dalk::S_FROM, std::string(50, 'A')); set(dalk::F_LEN_S, " 9"); },
     "Search string length greater than search string", 7, "50", " 3"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Checks, Failures, ::testing::ValuesIn(FAILURES),
                         [](const auto& info) { return std::string(info.param.name); });

// A correction has to satisfy the check that made it, or the user could never get past the
// message. ABC with length 2 fails and the length becomes 3; the second call sees 3 for three
// characters and passes.
TEST_F(Checks, CorrectedLengthPassesTheNextTime) {
    set(dalk::F_LEN_S, " 2");
    EXPECT_FALSE(check_parameters());
    // Drops any key still queued after the failed check, so that the second call starts with an
    // empty keyboard.
    kit::KBCLEAR();
    EXPECT_TRUE(check_parameters());
    // The number is compared only after the passing call.
    EXPECT_EQ(dalk::F_LEN, 3);
}

// The expected strings carry their exact length, trailing blanks included, and the test takes the
// expected F_LEN and T_LEN from their sizes.
struct PassCase {
    const char* name;
    void (*change)();
    const char* path;
    std::string from;
    std::string to;
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class Passes : public Checks, public ::testing::WithParamInterface<PassCase> {};

// On a pass the typed length decides how much of the 50-character buffer remains: ABC with length
// 5 becomes "ABC" and two blanks with F_LEN 5, and an empty new string with length 0 becomes ""
// with T_LEN 0.
TEST_P(Passes, NormaliseThePathAndPadTheStrings) {
    const PassCase& c = GetParam();
    c.change();
    EXPECT_TRUE(check_parameters());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(kit::KBMHIT(), 0);  // no key queued
    // Trailing blanks go first, then every trailing backslash, so a path of one backslash ends up
    // empty.
    EXPECT_STREQ(dalk::PATH, c.path);
    // Reads up to the terminator, so the test also fails when the terminator is not exactly at the
    // given length.
    EXPECT_EQ(std::string(dalk::S_FROM), c.from);
    EXPECT_EQ(std::string(dalk::S_TO), c.to);
    EXPECT_EQ(dalk::F_LEN, static_cast<int16_t>(c.from.size()));
    EXPECT_EQ(dalk::T_LEN, static_cast<int16_t>(c.to.size()));
    // The audit name is the cycle's to trim.
    EXPECT_EQ(std::string(dalk::AUDIT), padded("DALK.LOG", 40));
}

// clang-format off
const PassCase PASSES[] = {
    {"ExactLengths", [] {}, "C:\\DATA", "ABC", "XYZ"},
    {"ALongerLengthPadsWithBlanks", [] { set(dalk::F_LEN_S, " 5"); }, "C:\\DATA", "ABC  ", "XYZ"},
    {"EmptyNewStringWithLength0", [] { set(dalk::S_TO, padded("", 50)); set(dalk::T_LEN_S, " 0"); }, "C:\\DATA", "ABC", ""},
    {"EmptyNewStringWithLength2", [] { set(dalk::S_TO, padded("", 50)); set(dalk::T_LEN_S, " 2"); }, "C:\\DATA", "ABC", "  "},
    {"LeadingBlanksStayTrailingOnesGo", [] { set(dalk::S_FROM, padded("  AB", 50)); set(dalk::F_LEN_S, " 4"); }, "C:\\DATA", "  AB", "XYZ"},
    {"Length50IsTheMost", [] { set(dalk::S_FROM, "A"); set(dalk::F_LEN_S, "50"); set(dalk::T_LEN_S, "50"); }, "C:\\DATA", padded("A", 50), padded("XYZ", 50)},
    {"TrailingBackslashesGo", [] { set(dalk::PATH, padded("C:\\TEMP\\\\", 25)); }, "C:\\TEMP", "ABC", "XYZ"},
    {"APathOfOneBackslashBecomesEmpty", [] { set(dalk::PATH, padded("\\", 25)); }, "", "ABC", "XYZ"},
    {"OneSpecInTheThirdPlaceIsEnough", [] { set(dalk::F_SPEC[0], padded("", 12)); set(dalk::F_SPEC[2], padded("*.BAT", 12)); }, "C:\\DATA", "ABC", "XYZ"},
    {"AnswersN", [] { set(dalk::SUBS, "N"); set(dalk::CSE, "N"); }, "C:\\DATA", "ABC", "XYZ"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Checks, Passes, ::testing::ValuesIn(PASSES),
                         [](const auto& info) { return std::string(info.param.name); });

// Only trailing blanks go. A leading blank is kept as part of the spec, and a spec of blanks alone
// becomes the empty string.
TEST_F(Checks, TheSpecsAreTrimmed) {
    set(dalk::F_SPEC[1], padded(" *.C", 12));
    EXPECT_TRUE(check_parameters());
    EXPECT_STREQ(dalk::F_SPEC[0], "*.TXT");
    EXPECT_STREQ(dalk::F_SPEC[1], " *.C");
    EXPECT_STREQ(dalk::F_SPEC[2], "");
}

// A user fills the form, leaves the search length at 0 and completes it:
// the message box, then the next turn's form on the length field, showing
// the corrected length and everything else as typed; ESC there ends the
// program with exit code 0.
TEST_F(ParamForm, ACycleWithAFailedCheckOpensTheNextFormOnTheFieldAtFault) {
    // Two tabs lead from the path, field 1, to the first file spec, field 3; three more lead to
    // the search string, field 6. The length in field 7 is never visited.
    type({"c:\\data", key::TAB, key::TAB, "*.txt", key::TAB, key::TAB, key::TAB, "abc", key::CTRL_ENTER});
    dalk::cycle();
    EXPECT_EQ(messages, std::vector<std::string>{"Search string length greater than search string"});
    // The form is closed at this point, so its cursor must not be left showing.
    EXPECT_FALSE(kit::SCREEN.cursor.visible);

    // Set up only after the first cycle, so that first() is the form of the second one.
    Stops stops(h);
    try {
        dalk::cycle();
        // Does not return from the test, so the checks on the form below still run.
        ADD_FAILURE() << "ESC did not end the program";
    } catch (const Exited& e) {
        EXPECT_EQ(e.code, 0);
    }
    const Seen& s = stops.first();
    EXPECT_EQ(cursor_at(s), (At{7, 0}));
    EXPECT_TRUE(s.screen.cursor.visible);
    EXPECT_EQ(field_text(s, 7), " 3");
    EXPECT_EQ(field_text(s, 1), padded("C:\\DATA", 25));
    EXPECT_EQ(field_text(s, 3), padded("*.TXT", 12));
    // The path and the spec were typed in lower case and come back in upper case; the search
    // string must keep its case.
    EXPECT_EQ(field_text(s, 6), padded("abc", 50));
}

}  // namespace
