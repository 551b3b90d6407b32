// The two choice menus of the parameter form: how they look, their keys,
// what the choice types into the field, and every way into their fields.
#include <gtest/gtest.h>

#include "support/param_form_fixture.h"
#include "kit/keyboard.h"

using namespace formtest;
using kit::KeyCode;
namespace key = kit::key;

namespace {

// Drives the two choice menus through dalk::read_form with queued keys and inspects the screens
// that Stops records on the way. Key lists lead the cursor into field 8 or 10, where a menu pops
// up; further keys choose in it, and the tests then look at the field's text, the choice variable
// and the field the cursor moves on to. Other tests leave a menu with ESC or press F1 in it, and
// check what is left on the screen.
std::vector<KeyCode> operator+(std::vector<KeyCode> a, KeyCode k) {
    // The list was passed by value, so a shared constant such as INTO_ACTION can be extended
    // without being changed.
    a.push_back(k);
    return a;
}

// Tab from field 7 into the Action field, from field 9 into the detail field.
const std::vector<KeyCode> INTO_ACTION = tabs_to(7) + key::TAB;
const std::vector<KeyCode> INTO_DETAIL = tabs_to(9) + key::TAB;

// Three stops are compared: field 7 before the menu, the menu itself, and the form after Enter.
// The first serves as the reference for what the menu must put back.
TEST_F(ParamForm, TheActionMenuPopsUnderItsFieldWithTheBarOnTheCurrentAction) {
    type_keys(tabs_to(7));
    Stops stops(h, {[&] { h.keys.type(key::TAB); }, [&] { h.keys.type(key::ENTER); }});
    dalk::read_form();
    const Seen& before = stops.at(0);
    const Seen& menu = stops.at(1);
    const Seen& after = stops.at(2);

    EXPECT_EQ(menu.ch(13, 24), 0xDA);
    EXPECT_EQ(menu.ch(17, 70), 0xD9);
    EXPECT_EQ(menu.attr(13, 24), 78);
    // The box spans columns 24 to 70, so its interior is 25 to 69; the bar ends at 68 and leaves
    // the last interior column in the box's own attribute.
    EXPECT_EQ(menu.attr(14, 69), 78);  // interior beyond the bar
    for (int i = 0; i < 3; ++i) {
        int row = 14 + i;
        EXPECT_EQ(menu.text(row, 25, 44), " " + padded(dalk::sr_text[i], 43)) << i;
        for (int c = 25; c <= 68; ++c) {
            // The bar is on item 2 and covers its first letter too; in the other rows the first
            // letter, at column 26, stands out from the rest.
            int want = i == 2 ? 113 : c == 26 ? 79 : 71;
            ASSERT_EQ(menu.attr(row, c), want) << "row " << row << " column " << c;
        }
    }
    // The shadow is the box moved one row down and two columns right: columns 71 and 72 beside it,
    // and row 18 from column 26 to 72 below it.
    for (int r = 14; r <= 17; ++r) {
        EXPECT_EQ(menu.attr(r, 71), 7);
        EXPECT_EQ(menu.attr(r, 72), 7);
    }
    for (int c = 26; c <= 72; ++c) EXPECT_EQ(menu.attr(18, c), 7);
    // One column left of the shadow, the form must show through unchanged.
    EXPECT_EQ(menu.attr(18, 25), before.attr(18, 25));
    EXPECT_FALSE(menu.screen.cursor.visible);
    EXPECT_EQ(menu.help, 0);

    // Enter keeps the action: the field shows it, drawn as not being
    // edited, and the cursor is in the audit file name.
    for (int r = 13; r <= 18; ++r)
        for (int c = 0; c < 80; ++c) ASSERT_EQ(after.screen.cell[r][c], before.screen.cell[r][c]) << r << "," << c;
    EXPECT_EQ(field_text(after, 8), padded(dalk::sr_text[2], 44));
    EXPECT_EQ(after.attr(11, 25), 27);
    EXPECT_EQ(cursor_at(after), (At{9, 0}));
    EXPECT_TRUE(after.screen.cursor.visible);
    EXPECT_EQ(dalk::SR, dalk::SR_SIMULATE);
}

// Here the bar fills the whole interior, columns 63 to 74, unlike the action menu's bar, which
// stops one column short.
TEST_F(ParamForm, TheDetailMenuIsLimitedToItsInterior) {
    type_keys(INTO_DETAIL);
    Stops stops(h);
    // The only stop is inside the menu, and leaving from there ends the program, which the tests
    // see as an exception. Where the last stop is in the form, read_form simply returns.
    EXPECT_THROW(dalk::read_form(), Exited);
    const Seen& menu = stops.first();
    EXPECT_EQ(menu.ch(14, 62), 0xDA);
    EXPECT_EQ(menu.ch(17, 75), 0xD9);
    EXPECT_EQ(menu.text(15, 63, 12), " In Detail  ");
    EXPECT_EQ(menu.text(16, 63, 12), " In Summary ");
    for (int c = 63; c <= 74; ++c) {
        EXPECT_EQ(menu.attr(15, c), 113);
        EXPECT_EQ(menu.attr(16, c), c == 64 ? 79 : 71);
    }
    for (int r = 15; r <= 17; ++r) EXPECT_EQ(menu.attr(r, 76), 7);
    for (int c = 64; c <= 77; ++c) EXPECT_EQ(menu.attr(18, c), 7);
    // Just left of the shadow, which starts at column 64, the form window's own attribute remains.
    EXPECT_EQ(menu.attr(18, 63), 31);
}

// start and chosen are indexes into dalk::sr_text for the action menu and into dalk::summaries for
// the detail menu.
struct ChoiceCase {
    const char* name;
    bool action;  // the action menu, else the detail menu
    int16_t start;
    Keys keys;    // in the menu
    int16_t chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class Choices : public ParamForm, public ::testing::WithParamInterface<ChoiceCase> {};

// A letter chooses at once, without Enter, and the search for it starts after the current item and
// wraps round. From item 0, S finds item 2; from item 2 it wraps to item 0; R on item 1 goes all
// the way round and finds item 1 again.
TEST_P(Choices, SetTheChoiceAndTypeItsText) {
    const ChoiceCase& c = GetParam();
    (c.action ? dalk::SR : dalk::SUMMARY) = c.start;
    // The fields show these texts, not the indexes, so both must be brought into line with the
    // start value before the form opens.
    std::strcpy(dalk::ACTION, dalk::sr_text[dalk::SR]);
    std::strcpy(dalk::SUMM, dalk::summaries[dalk::SUMMARY]);
    type_keys(c.action ? INTO_ACTION : INTO_DETAIL);
    type(c.keys);
    Stops stops(h);
    dalk::read_form();
    // The menu's keys are already queued behind those that open it, so the first stop comes after
    // the menu has closed.
    const Seen& s = stops.first();
    if (c.action) {
        EXPECT_EQ(dalk::SR, c.chosen);
        EXPECT_EQ(field_text(s, 8), padded(dalk::sr_text[c.chosen], 44));
        EXPECT_EQ(cursor_at(s), (At{9, 0}));
    } else {
        EXPECT_EQ(dalk::SUMMARY, c.chosen);
        EXPECT_EQ(field_text(s, 10), padded(dalk::summaries[c.chosen], 11));
        EXPECT_EQ(cursor_at(s), (At{11, 0}));
    }
}

// clang-format off
const ChoiceCase CHOICES[] = {
    {"SFromSearchChoosesSimulate", true, 0, {"S"}, 2},
    {"SFromReplaceChoosesSimulate", true, 1, {"S"}, 2},
    {"SFromSimulateChoosesSearch", true, 2, {"S"}, 0},
    {"LowerSFromSimulateChoosesSearch", true, 2, {"s"}, 0},
    {"RFromSearch", true, 0, {"R"}, 1},
    {"RFromReplace", true, 1, {"R"}, 1},
    {"RFromSimulate", true, 2, {"R"}, 1},
    {"LowerRFromSearch", true, 0, {"r"}, 1},
    {"LowerRFromReplace", true, 1, {"r"}, 1},
    {"LowerRFromSimulate", true, 2, {"r"}, 1},
    {"ACharacterNoItemHasDoesNothing", true, 2, {"X", "-", key::ENTER}, 2},
    {"EnterKeepsTheAction", true, 0, {key::ENTER}, 0},
    {"UpFromTheTopItemToTheBottom", true, 0, {key::UP, key::ENTER}, 2},
    {"DownFromTheBottomItemToTheTop", true, 2, {key::DOWN, key::ENTER}, 0},
    {"DownTwice", true, 0, {key::DOWN, key::DOWN, key::ENTER}, 2},
    {"Home", true, 2, {key::HOME, key::ENTER}, 0},
    {"End", true, 0, {key::END, key::ENTER}, 2},
    {"LeftRightAndOtherKeysDoNothing", true, 1, {key::LEFT, key::RIGHT, key::PGDN, key::F1, key::ENTER}, 1},
    {"IFromInDetailChoosesInSummary", false, 0, {"I"}, 1},
    {"IFromInSummaryChoosesInDetail", false, 1, {"I"}, 0},
    {"LowerIFromInDetail", false, 0, {"i"}, 1},
    {"DetailUpFromTheTopItemToTheBottom", false, 0, {key::UP, key::ENTER}, 1},
    {"DetailDownFromTheBottomItemToTheTop", false, 1, {key::DOWN, key::ENTER}, 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Menus, Choices, ::testing::ValuesIn(CHOICES),
                         [](const auto& info) { return std::string(info.param.name); });

// The old text has 43 characters and the new one 31. If the field were not blanked first, the end
// of the old text would remain and the field would read "updatedut none done".
TEST_F(ParamForm, ALongerOldTextIsBlankedByTheQueuedCtrlU) {
    type_keys(INTO_ACTION);
    type({"R", key::CTRL_ENTER});
    EXPECT_EQ(dalk::read_form(), 0);
    EXPECT_EQ(std::string(dalk::ACTION), padded("Replace - Files WILL be updated", 44));
    EXPECT_EQ(dalk::SR, dalk::SR_REPLACE);
}

// Each key list ends with the key that enters the menu's field, so the menu is up at the first
// stop.
struct EntryCase {
    const char* name;
    std::vector<KeyCode> keys;  // they end by entering field 8 or 10
    bool action;
    int lands_in;               // after Enter in the menu
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class Entries : public ParamForm, public ::testing::WithParamInterface<EntryCase> {};

// Enter in the menu moves on to the following field whichever way the field was entered: Shift-Tab
// from field 9 into field 8 still lands in field 9.
TEST_P(Entries, PopTheMenu) {
    const EntryCase& c = GetParam();
    type_keys(c.keys);
    Stops stops(h, {[&] { h.keys.type(key::ENTER); }});
    dalk::read_form();
    // Fatal, because the lines below read the second stop.
    ASSERT_EQ(stops.seen.size(), 2u);
    EXPECT_EQ(action_menu_shown(stops.at(0)), c.action);
    EXPECT_EQ(summary_menu_shown(stops.at(0)), !c.action);
    EXPECT_FALSE(action_menu_shown(stops.at(1)) || summary_menu_shown(stops.at(1)));
    EXPECT_EQ(cursor_at(stops.at(1)).field, c.lands_in);
}

// clang-format off
const EntryCase ENTRIES[] = {
    {"TabIntoAction", tabs_to(7) + key::TAB, true, 9},
    {"ShiftTabIntoAction", tabs_to(9) + key::SHIFT_TAB, true, 9},
    {"UpIntoAction", tabs_to(9) + key::UP, true, 9},
    {"DownIntoAction", tabs_to(7) + key::DOWN, true, 9},
    {"LeftIntoAction", tabs_to(9) + key::LEFT, true, 9},
    {"RightIntoAction", tabs_to(7) + key::END + key::END + key::RIGHT, true, 9},
    {"BackspaceIntoAction", tabs_to(9) + key::BACKSPACE, true, 9},
    {"TypingIntoAction", tabs_to(7) + kit::key_for_char('1') + kit::key_for_char('2'), true, 9},
    {"TabIntoDetail", tabs_to(9) + key::TAB, false, 11},
    {"ShiftTabIntoDetail", tabs_to(11) + key::SHIFT_TAB, false, 11},
    {"UpIntoDetail", tabs_to(11) + key::END + key::END + key::UP, false, 11},
    {"LeftIntoDetail", tabs_to(11) + key::LEFT, false, 11},
    {"RightIntoDetail", tabs_to(9) + key::END + key::END + key::RIGHT, false, 11},
    {"BackspaceIntoDetail", tabs_to(11) + key::BACKSPACE, false, 11},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Menus, Entries, ::testing::ValuesIn(ENTRIES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParamForm, EscInEitherMenuEndsTheProgramWithCode0) {
    for (bool action : {true, false}) {
        // Keys left over from the first menu must not reach the second form.
        h.keys.pending.clear();
        type_keys(action ? INTO_ACTION : INTO_DETAIL);
        type({"typed", key::ESC});  // "typed" falls to nothing in the menu
        try {
            dalk::read_form();
            ADD_FAILURE() << "the form returned";
        } catch (const Exited& e) {
            EXPECT_EQ(e.code, 0);
        }
        // The menu hides the cursor, so it has to be shown again on the way out.
        EXPECT_TRUE(kit::SCREEN.cursor.visible);
        EXPECT_EQ(kit::window_count(), 1);  // the menu window is closed
    }
}

// Starts at a value other than 0, the expected category, so that a handler which never ran is told
// apart from one that saw 0.
int16_t help_in_menu = -1;
void note_help() { help_in_menu = kit::current_help_category(); }

TEST_F(ParamForm, F1InAMenuShowsCategory0AndTheMenuStays) {
    kit::bind_hot_key(key::F1, note_help);
    help_in_menu = -1;
    // F1 is queued directly behind the keys that open the menu, so at the first stop the handler
    // has already run and the menu must still be there.
    type_keys(INTO_ACTION + key::F1);
    Stops stops(h, {[&] { h.keys.type(key::ENTER); }});
    dalk::read_form();
    // The handler is bound in the kit rather than in this test's objects, so it is taken out again
    // before the results are checked.
    kit::unbind_hot_key(key::F1);
    EXPECT_EQ(help_in_menu, 0);
    EXPECT_TRUE(action_menu_shown(stops.first()));
}

}  // namespace
