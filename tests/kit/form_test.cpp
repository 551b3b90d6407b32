// The form's key table on a small form of three ten-position text fields:
// two on row 1 and one on row 3 of a borderless window over the whole
// screen, so window positions are screen positions.
#include <gtest/gtest.h>

#include <cstring>

#include "support/form_fixture.h"
#include "kit/form.h"

using namespace kit;
using formtest::Keys;
using formtest::Seen;
using formtest::Stops;

namespace {

struct Box {
    int row, col, len;
};
// Columns run from col to col + len - 1, so the two fields on row 1 cover 10 to 19 and 30 to 39.
// The third lies straight below the first but to the left of the second, which gives Down both an
// exact and a nearest column to find.
constexpr Box BOXES[3] = {{1, 10, 10}, {1, 30, 10}, {3, 10, 10}};
// One ? for each position, so its length has to agree with the len of the boxes.
constexpr const char* TEXT10 = "??????????";

// A place in the form rather than on the screen: both numbers count from 0, and -1 in both means
// that the cursor is in no field.
struct Cursor {
    int field, pos;
    bool operator==(const Cursor&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Cursor& c) {
    return os << "field " << c.field << " position " << c.pos;
}

// Turns the screen cursor back into a field and position by looking for the box that holds it. Row
// 1, column 33 gives field 1, position 3; column 20, just after the first box, gives -1 for both.
Cursor cursor_of(const Seen& s) {
    for (int i = 0; i < 3; ++i) {
        const Box& b = BOXES[i];
        int col = s.screen.cursor.col;
        if (s.screen.cursor.row == b.row && col >= b.col && col < b.col + b.len) return {i, col - b.col};
    }
    return {-1, -1};
}

// Reads the cells and not the buffer, so it gives what the user sees during the edit, blanks up to
// ten positions included.
std::string shown(const Seen& s, int field) {
    const Box& b = BOXES[field];
    return s.text(b.row, b.col, b.len);
}

class SmallForm : public ::testing::Test {
protected:
    test::Headless h;
    // WINPDEF pads these in place and WINPREAD writes the result to them, so they belong to the
    // fixture and outlive both calls. Each has room for ten positions and the closing null.
    char buf[3][32] = {};

    // The three fields with help categories 2, 3 and 4; the hooks, if
    // any, on the middle one.
    void define(const char* a, FieldHook before = nullptr, FieldHook after = nullptr) {
        // The order matters: WINPBEG needs an open window, WINPDEF needs a form begun, and the
        // buffers must hold their starting text before WINPDEF takes it.
        WOPEN(0, 0, 24, 79, 5, 7, 7);
        std::strcpy(buf[0], a);
        std::strcpy(buf[1], "one");
        std::strcpy(buf[2], "two");
        WINPBEG(27, 79);
        for (int i = 0; i < 3; ++i) {
            WINPDEF(BOXES[i].row, BOXES[i].col, buf[i], TEXT10, '0', 1, nullptr, static_cast<int16_t>(i + 2));
            // WINPFBA takes no field number and applies to the field just defined, so it has to be
            // called inside the loop, right after the middle field.
            if (i == 1) WINPFBA(before, after);
        }
    }
    // Types the keys, then records the screen when they have run out and
    // ends the form with `end`; returns WINPREAD's result.
    int read(const Keys& keys, Seen& seen, KeyCode end = key::ESC) {
        Stops stops(h, {}, end);
        keys.type_into(h.keys);
        int result = WINPREAD();
        // Nothing is recorded when the form ends before the keys run out, as with Enter in the
        // last field. `seen` then stays as the caller passed it.
        if (!stops.seen.empty()) seen = stops.first();
        return result;
    }
};

// One row of the key table. Only field 0 is compared as text, while the cursor may end in any of
// the three fields; the other two always start as "one" and "two".
struct EditCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // the others.
    const char* name;
    const char* start;  // field 0's text
    Keys keys;
    // All ten positions, blanks included. With "ABC DEF" and the cursor on E, position 5,
    // Ctrl-Backspace removes D and the blank before it and ends on position 3: "ABC  EF   " with
    // insert off, where they are blanked, and "ABCEF     " with insert on, where the rest closes
    // up.
    const char* field0;  // field 0 as shown at the end of the keys
    // For Down from the start of field 1, the cursor is in column 30 and the field below ends at
    // column 19, so the nearest place is field 2, position 9.
    Cursor cursor;
};

// clang-format off
const EditCase EDITS[] = {
    {"OverwritesWithInsertOff", "ABC DEF", {"xy"}, "xyC DEF   ", {0, 2}},
    {"InsertPushesTheRestRight", "ABC DEFGHI", {key::INS, "xy"}, "xyABC DEFG", {0, 2}},
    {"InsSwitchedTwiceOverwrites", "ABC", {key::INS, key::INS, "x"}, "xBC       ", {0, 1}},
    {"DelPullsTheRestLeft", "ABC DEF", {key::RIGHT, key::RIGHT, key::DEL}, "AB DEF    ", {0, 2}},
    {"EndJustAfterTheLastWord", "ABC DEF", {key::END}, "ABC DEF   ", {0, 7}},
    {"EndFromThereToTheLastPosition", "ABC DEF", {key::END, key::END}, "ABC DEF   ", {0, 9}},
    {"EndFromTheLastPositionBack", "ABC DEF", {key::END, key::END, key::END}, "ABC DEF   ", {0, 7}},
    {"EndInAFullField", "ABCDEFGHIJ", {key::END}, "ABCDEFGHIJ", {0, 9}},
    {"EndInABlankField", "", {key::END}, "          ", {0, 9}},
    {"Home", "ABC DEF", {key::END, key::HOME}, "ABC DEF   ", {0, 0}},
    {"LeftInsideTheField", "ABC", {key::RIGHT, key::RIGHT, key::LEFT}, "ABC       ", {0, 1}},
    {"LeftFromTheFirstFieldToTheLastField", "ABC", {key::LEFT}, "ABC       ", {2, 9}},
    {"LeftIntoThePreviousField", "ABC", {key::TAB, key::LEFT}, "ABC       ", {0, 9}},
    {"RightFromTheLastPosition", "ABC", {key::END, key::END, key::RIGHT}, "ABC       ", {1, 0}},
    {"CtrlRightToTheNextWord", "ABC DEF", {key::CTRL_RIGHT}, "ABC DEF   ", {0, 4}},
    {"CtrlRightFromInsideAWord", "ABC DEF", {key::RIGHT, key::CTRL_RIGHT}, "ABC DEF   ", {0, 4}},
    {"CtrlRightPastTheLastWord", "ABC DEF", {key::CTRL_RIGHT, key::CTRL_RIGHT}, "ABC DEF   ", {1, 0}},
    {"CtrlRightToAWordInTheLastPosition", "ABC      J", {key::CTRL_RIGHT}, "ABC      J", {0, 9}},
    {"CtrlRightFromTheLastPosition", "ABC", {key::END, key::END, key::CTRL_RIGHT}, "ABC       ", {1, 0}},
    {"CtrlLeftToTheWordStart", "ABC DEF", {key::END, key::CTRL_LEFT}, "ABC DEF   ", {0, 4}},
    {"CtrlLeftTwice", "ABC DEF", {key::END, key::CTRL_LEFT, key::CTRL_LEFT}, "ABC DEF   ", {0, 0}},
    {"CtrlLeftFromInsideAWord", "ABC DEF", {key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, key::CTRL_LEFT}, "ABC DEF   ", {0, 4}},
    {"CtrlLeftToAWordOnTheSecondPosition", " ABC", {key::END, key::CTRL_LEFT}, " ABC      ", {0, 1}},
    {"CtrlLeftOverBlanksOnly", "   ", {key::RIGHT, key::RIGHT, key::CTRL_LEFT}, "          ", {0, 0}},
    {"CtrlLeftIntoThePreviousField", "ABC DEF", {key::TAB, key::CTRL_LEFT}, "ABC DEF   ", {0, 4}},
    {"BackspaceBlanksWithInsertOff", "ABC DEF", {key::END, key::BACKSPACE}, "ABC DE    ", {0, 6}},
    {"BackspaceDeletesWithInsertOn", "ABC DEF", {key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, key::INS, key::BACKSPACE}, "ABCDEF    ", {0, 3}},
    {"BackspaceIgnoredOnTheFirstPositionOfTheFirstField", "ABC", {key::BACKSPACE}, "ABC       ", {0, 0}},
    {"BackspaceIntoThePreviousFieldAsByEnd", "ABC DEF", {key::TAB, key::BACKSPACE}, "ABC DEF   ", {0, 7}},
    {"BackspaceIntoAFullPreviousField", "ABCDEFGHIJ", {key::TAB, key::BACKSPACE}, "ABCDEFGHI ", {0, 9}},
    {"BackspaceAcrossFieldsSwitchesInsertOff", "ABCDEFGHIJ", {key::TAB, key::INS, key::BACKSPACE}, "ABCDEFGHI ", {0, 9}},
    {"CtrlBackspaceAfterAWord", "ABC DEF", {key::END, key::CTRL_BACKSPACE}, "ABC       ", {0, 3}},
    {"CtrlBackspaceInsideAWord", "ABC DEF", {key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, key::CTRL_BACKSPACE}, "ABC  EF   ", {0, 3}},
    {"CtrlBackspaceInsideAWordWithInsertOn", "ABC DEF", {key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, key::INS, key::CTRL_BACKSPACE}, "ABCEF     ", {0, 3}},
    {"CtrlBackspaceInTheFirstWord", "ABC DEF", {key::RIGHT, key::RIGHT, key::CTRL_BACKSPACE}, "  C DEF   ", {0, 0}},
    {"CtrlBackspaceBlanksTheFirstPosition", "A   B", {key::RIGHT, key::RIGHT, key::RIGHT, key::CTRL_BACKSPACE}, "    B     ", {0, 0}},
    {"CtrlBackspaceOnAFirstPositionAsBackspace", "ABCDEFGHIJ", {key::TAB, key::CTRL_BACKSPACE}, "ABCDEFGHI ", {0, 9}},
    {"CtrlTInsideAWord", "ABC DEF", {key::CTRL_T}, "DEF       ", {0, 0}},
    {"CtrlTOnABlank", "ABC DEF", {key::RIGHT, key::RIGHT, key::RIGHT, key::CTRL_T}, "ABCDEF    ", {0, 3}},
    {"CtrlTOnTheLastWord", "ABC DEF", {key::RIGHT, key::RIGHT, key::RIGHT, key::RIGHT, key::CTRL_T}, "ABC       ", {0, 4}},
    {"CtrlUFromTheCursor", "ABC DEF", {key::RIGHT, key::RIGHT, key::CTRL_U}, "AB        ", {0, 2}},
    {"CtrlRResetsTheField", "ABC DEF", {"xyz", key::CTRL_R}, "ABC DEF   ", {0, 3}},
    {"TabToTheNextField", "ABC", {key::RIGHT, key::TAB}, "ABC       ", {1, 0}},
    {"TabFromTheLastFieldToTheFirst", "ABC", {key::TAB, key::TAB, key::RIGHT, key::TAB}, "ABC       ", {0, 0}},
    {"ShiftTabFromTheFirstFieldToTheLast", "ABC", {key::RIGHT, key::SHIFT_TAB}, "ABC       ", {2, 0}},
    {"EnterActsAsTab", "ABC", {key::RIGHT, key::ENTER}, "ABC       ", {1, 0}},
    {"TypingPastTheLastPosition", "ABC", {key::END, key::END, "Z"}, "ABC      Z", {1, 0}},
    {"CtrlHome", "ABC", {key::TAB, key::RIGHT, key::CTRL_HOME}, "ABC       ", {0, 0}},
    {"CtrlHomeInTheFirstField", "ABC", {key::RIGHT, key::CTRL_HOME}, "ABC       ", {0, 0}},
    {"CtrlEnd", "ABC", {key::CTRL_END}, "ABC       ", {2, 9}},
    {"DownToTheRowBelow", "ABC", {key::RIGHT, key::RIGHT, key::DOWN}, "ABC       ", {2, 2}},
    {"UpWithNoFieldAboveStays", "ABC", {key::RIGHT, key::RIGHT, key::UP}, "ABC       ", {0, 2}},
    {"DownWithNoFieldBelowStays", "ABC", {key::CTRL_END, key::DOWN}, "ABC       ", {2, 9}},
    {"DownToTheNearestColumnOfTheFieldBelow", "ABC", {key::TAB, key::DOWN}, "ABC       ", {2, 9}},
    {"FunctionKeysAndControlCharactersDoNothing", "ABC", {key::PGUP, key::PGDN, key::F1, static_cast<KeyCode>(0x2C1A), static_cast<KeyCode>(0x1E00)}, "ABC       ", {0, 0}},
    {"CharactersAbove0x7EDoNothing", "ABC", {static_cast<KeyCode>(0x0082), static_cast<KeyCode>(0x007F)}, "ABC       ", {0, 0}},
};
// clang-format on

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class Edits : public SmallForm, public ::testing::WithParamInterface<EditCase> {};

// The fields are read at the moment the keys run out, before the closing Esc puts the starting
// text back on the screen.
TEST_P(Edits, GiveTheFieldAndCursor) {
    const EditCase& c = GetParam();
    define(c.start);
    Seen seen;
    read(c.keys, seen);
    EXPECT_EQ(shown(seen, 0), c.field0);
    EXPECT_EQ(cursor_of(seen), c.cursor);
}

INSTANTIATE_TEST_SUITE_P(FormKeys, Edits, ::testing::ValuesIn(EDITS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmallForm, TypingInTheLastPositionOfTheLastFieldStaysThere) {
    define("ABC");
    Seen seen;
    // Shift-Tab wraps from the first field to the last. The first End stops after "two" at
    // position 3 and the second goes to position 9, where Z is typed. In an earlier field that
    // would move on to the next one.
    read({key::SHIFT_TAB, key::END, key::END, "Z"}, seen);
    EXPECT_EQ(shown(seen, 2), "two      Z");
    EXPECT_EQ(cursor_of(seen), (Cursor{2, 9}));
}

TEST_F(SmallForm, CtrlYBlanksTheRestAndEveryLaterField) {
    define("ABC DEF");
    Seen seen;
    // Ctrl-Y is pressed on position 1 of the middle field, so the "o" before the cursor survives
    // and so does the whole of field 0.
    read({key::TAB, key::RIGHT, key::CTRL_Y}, seen);
    EXPECT_EQ(shown(seen, 0), "ABC DEF   ");
    EXPECT_EQ(shown(seen, 1), "o         ");
    EXPECT_EQ(shown(seen, 2), "          ");
    // A blanked field is still drawn with the field attribute, not with the window's own 7.
    EXPECT_EQ(seen.attr(3, 10), 27);
}

TEST_F(SmallForm, TheFieldBeingEditedStandsOut) {
    define("ABC");
    // Each action runs at one point where the keys have run out, after the screen is recorded. One
    // action thus gives two records, before and after the Tab, and then the closing key ends the
    // form.
    Stops stops(h, {[&] { h.keys.type(key::TAB); }});
    WINPREAD();
    const Seen& start = stops.at(0);
    const Seen& after_tab = stops.at(1);
    for (int p = 0; p < 10; ++p) {
        EXPECT_EQ(start.attr(1, 10 + p), 79);
        EXPECT_EQ(start.attr(1, 30 + p), 27);
        EXPECT_EQ(after_tab.attr(1, 10 + p), 27);
        EXPECT_EQ(after_tab.attr(1, 30 + p), 79);
    }
    // Abandoning draws every field as not being edited.
    EXPECT_EQ(test::attr_at(1, 30), 27);
}

TEST(FormAttributes, MonochromeUsesTheMappedEditAttributeAndItsReverse) {
    test::Headless h(true);
    char a[8] = "A", b[8] = "B";
    WOPEN(0, 0, 24, 79, 5, 7, 7);
    WINPBEG(27, 79);
    WINPDEF(1, 10, a, "???", '0', 1, nullptr, 0);
    WINPDEF(2, 10, b, "???", '0', 1, nullptr, 0);
    // No keys are typed, so the record shows the form as it opens, with the first field being
    // edited and the second not.
    Stops stops(h);
    WINPREAD();
    EXPECT_EQ(stops.first().attr(1, 10), 0x0F);  // bright white on black
    EXPECT_EQ(stops.first().attr(2, 10), 0x70);  // black on light grey
}

TEST_F(SmallForm, InsertShowsABlockCursorUntilTheFieldChanges) {
    define("ABC");
    // Three records: on entry, after Ins, and after the Tab that leaves the field with insert
    // still on.
    Stops stops(h, {[&] { h.keys.type(key::INS); }, [&] { h.keys.type(key::TAB); }});
    WINPREAD();
    EXPECT_FALSE(stops.at(0).screen.cursor.block);
    EXPECT_TRUE(stops.at(1).screen.cursor.block);
    EXPECT_FALSE(stops.at(2).screen.cursor.block);
    // The read ends with the small cursor.
    EXPECT_FALSE(SCREEN.cursor.block);
}

TEST_F(SmallForm, TheHelpCategoryFollowsTheField) {
    define("ABC");
    Stops stops(h, {[&] { h.keys.type(key::TAB); }, [&] { h.keys.type(key::TAB); }});
    WINPREAD();
    // The categories are the field index plus 2, as define() sets them, so the three records give
    // 2, 3 and 4.
    EXPECT_EQ(stops.at(0).help, 2);
    EXPECT_EQ(stops.at(1).help, 3);
    EXPECT_EQ(stops.at(2).help, 4);
}

TEST_F(SmallForm, CtrlEnterCompletesIntoThePaddedBuffers) {
    define("ABC");
    Seen seen;
    // Ctrl-Enter completes from any field, here the middle one, and the result is 0. Every buffer
    // is written, the untouched third one included.
    EXPECT_EQ(read({"xy", key::TAB, "z"}, seen, key::CTRL_ENTER), 0);
    EXPECT_STREQ(buf[0], "xyC       ");
    EXPECT_STREQ(buf[1], "zne       ");
    EXPECT_STREQ(buf[2], "two       ");
}

TEST_F(SmallForm, EnterInTheLastFieldCompletes) {
    define("ABC");
    Seen seen;
    // Enter itself ends the form here, so the default Esc is never sent; a result of 1 would mean
    // that it had been.
    EXPECT_EQ(read({key::SHIFT_TAB, "x", key::ENTER}, seen), 0);
    EXPECT_STREQ(buf[2], "xwo       ");
}

TEST_F(SmallForm, EscAbandonsAndShowsTheBuffersAgain) {
    define("ABC");
    Seen seen;
    // The keys change the first two fields and Ctrl-Y blanks the third, so all three have
    // something to restore. The result 1 tells an abandoned form from a completed one.
    EXPECT_EQ(read({"xy", key::TAB, "z", key::CTRL_Y}, seen), 1);
    // The blanks come from WINPDEF, which had padded the buffer before the edit began. None of the
    // typed text reaches it.
    EXPECT_STREQ(buf[0], "ABC       ");
    EXPECT_STREQ(buf[1], "one       ");
    EXPECT_STREQ(buf[2], "two       ");
    EXPECT_EQ(test::row_text(1, 10, 19), "ABC       ");
    EXPECT_EQ(test::row_text(1, 30, 39), "one       ");
    EXPECT_EQ(test::row_text(3, 10, 19), "two       ");
}

TEST_F(SmallForm, TheScreenCursorStandsOnTheFieldCursor) {
    define("ABC");
    Seen seen;
    read({key::TAB, key::RIGHT, key::RIGHT, key::RIGHT}, seen);
    EXPECT_EQ(seen.screen.cursor.row, 1);
    EXPECT_EQ(seen.screen.cursor.col, 33);
}

// Hooks of the middle field: what they see and what they leave behind.
int before_calls, after_calls;
// Hooks take no arguments and return nothing, so they report through variables at namespace scope.
// A test that uses the counters has to clear them first.
int16_t help_in_hook;
// Reads the category before overwriting it, which shows that the form sets the field's own
// category ahead of the hook. The 99 is there to be undone.
void counting_before() {
    ++before_calls;
    help_in_hook = current_help_category();
    set_help_category(99);
}
void counting_after() { ++after_calls; }
// Queues a key as if it had been typed, while the form is still entering the field.
void typing_before() { KBPUTS("Q"); }

TEST_F(SmallForm, TheBeforeHookRunsOnEveryEntryWithTheHelpCategoryKept) {
    before_calls = after_calls = 0;
    define("ABC", counting_before, counting_after);
    Seen seen;
    // In by Tab, out by Right across the edge, in by Left, out by
    // Shift-Tab, in by Tab, out by Tab, in by Backspace from field 2.
    read({key::TAB, key::END, key::END, key::RIGHT, key::LEFT, key::SHIFT_TAB, key::TAB, key::TAB,
          key::BACKSPACE},
         seen);
    // The entries are by Tab, Left, Tab again and Backspace. The hook runs whichever key leads in
    // and from whichever side.
    EXPECT_EQ(before_calls, 4);
    EXPECT_EQ(after_calls, 4);  // three moves out, and the ESC
    EXPECT_EQ(help_in_hook, 3);
    EXPECT_EQ(seen.help, 3);    // the 99 set by the hook was not kept
}

TEST_F(SmallForm, KeysQueuedByTheBeforeHookAreReadNext) {
    WOPEN(0, 0, 24, 79, 5, 7, 7);
    std::strcpy(buf[0], "ABC");
    std::strcpy(buf[1], "one");
    WINPBEG(27, 79);
    WINPDEF(1, 10, buf[0], TEXT10, '0', 1, nullptr, 0);
    WINPDEF(1, 30, buf[1], TEXT10, '0', 1, nullptr, 0);
    WINPFBA(typing_before, nullptr);
    Seen seen;
    read({key::TAB}, seen);
    // Q overwrites the "o" at position 0 and moves the cursor to column 31. The form reads it
    // before the keys count as run out, so the record already shows it.
    EXPECT_EQ(seen.text(1, 30, 10), "Qne       ");
    EXPECT_EQ(seen.screen.cursor.col, 31);
}

// A field check returns nonzero to refuse. Only the first character counts, so typing over it is
// enough to make the field acceptable.
int refuse_x(const char* text) { return text[0] == 'x'; }

TEST_F(SmallForm, AFieldItsCheckRefusesKeepsTheCursor) {
    WOPEN(0, 0, 24, 79, 5, 7, 7);
    std::strcpy(buf[0], "ABC");
    std::strcpy(buf[1], "one");
    WINPBEG(27, 79);
    WINPDEF(1, 10, buf[0], TEXT10, '0', 1, refuse_x, 0);
    WINPDEF(1, 30, buf[1], TEXT10, '0', 1, nullptr, 0);
    // Home is needed because typing x moved the cursor on to position 1; y must replace the x
    // itself. The closing Ctrl-Enter is then accepted, as the first field passes its check.
    Stops stops(h, {[&] { h.keys.type({key::HOME, key_for_char('y'), key::TAB}); }}, key::CTRL_ENTER);
    h.keys.type({key_for_char('x'), key::TAB, key::CTRL_ENTER});
    EXPECT_EQ(WINPREAD(), 0);
    EXPECT_EQ(stops.at(0).screen.cursor.col, 11);  // neither Tab nor Ctrl-Enter left it
    EXPECT_EQ(stops.at(1).screen.cursor.col, 30);
    EXPECT_STREQ(buf[0], "yBC       ");
}

TEST_F(SmallForm, AStoredTextTheTemplateRefusesKeepsTheCursor) {
    WOPEN(0, 0, 24, 79, 5, 7, 7);
    // F does not accept *, but WINPDEF takes the text all the same. The template is applied to the
    // stored text when the cursor tries to leave.
    std::strcpy(buf[0], "A*B");
    std::strcpy(buf[1], "one");
    WINPBEG(27, 79);
    WINPDEF(1, 10, buf[0], "FFFFF", 'U', 1, nullptr, 0);
    WINPDEF(1, 30, buf[1], TEXT10, '0', 1, nullptr, 0);
    // Right reaches the * at position 1 and Del pulls the B over it. That leaves "AB", and the
    // same Tab that was refused before now works.
    Stops stops(h, {[&] { h.keys.type({key::RIGHT, key::DEL, key::TAB}); }});
    h.keys.type(key::TAB);
    WINPREAD();
    EXPECT_EQ(stops.at(0).screen.cursor.col, 10);
    EXPECT_EQ(stops.at(1).screen.cursor.col, 30);
}

TEST(FormDefinition, RefusesWhatItCannotEdit) {
    test::Headless h;
    char b[16] = "";
    // The calls go through the required order one step at a time, each made before the thing it
    // depends on exists. The refused WINPBEG leaves no form behind, which the WINPDEF after WOPEN
    // relies on.
    EXPECT_EQ(WINPBEG(27, 79), 1);  // no window
    WOPEN(0, 0, 24, 79, 5, 7, 7);
    EXPECT_EQ(WINPDEF(1, 1, b, "???", '0', 1, nullptr, 0), 1);  // no form begun
    WINPBEG(27, 79);
    EXPECT_EQ(WINPFBA(nullptr, nullptr), 1);  // no field yet
    // These five fail in turn on an unknown template letter, an unclosed <, a template with no
    // positions, an unknown conversion, and 0 where the other calls pass 1.
    EXPECT_EQ(WINPDEF(1, 1, b, "??X", '0', 1, nullptr, 0), 1);
    EXPECT_EQ(WINPDEF(1, 1, b, "<YN", '0', 1, nullptr, 0), 1);
    EXPECT_EQ(WINPDEF(1, 1, b, "", '0', 1, nullptr, 0), 1);
    EXPECT_EQ(WINPDEF(1, 1, b, "???", 'X', 1, nullptr, 0), 1);
    EXPECT_EQ(WINPDEF(1, 1, b, "???", '0', 0, nullptr, 0), 1);
    // A refused WINPDEF adds no field, so after five of them the form is still empty. The -1 keeps
    // this apart from completing, 0, and abandoning, 1.
    EXPECT_EQ(WINPREAD(), -1);  // nothing was defined
}

TEST(FormDefinition, BringsTheBufferToTheFieldLength) {
    test::Headless h;
    char cut[16] = "ABCDEFG", padded[16] = "AB";
    WOPEN(0, 0, 24, 79, 5, 7, 7);
    WINPBEG(27, 79);
    // <YN> counts as one position, so the seven characters are cut to four. The B that falls on it
    // stays, although it is neither Y nor N: defining a field fits the length and does not check
    // the text.
    EXPECT_EQ(WINPDEF(1, 1, cut, "?<YN>??", '0', 1, nullptr, 0), 0);  // four positions
    EXPECT_EQ(WINPDEF(2, 1, padded, "????", '0', 1, nullptr, 0), 0);
    EXPECT_STREQ(cut, "ABCD");
    EXPECT_STREQ(padded, "AB  ");
    // WINPDEF has already drawn the field, with no WINPREAD yet. The fifth column is blank because
    // the E was cut off.
    EXPECT_EQ(test::row_text(1, 1, 5), "ABCD ");
    EXPECT_EQ(test::attr_at(1, 1), 27);
}

}  // namespace
