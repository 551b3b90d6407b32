// The help facility on the headless screen: F1 read from the scripted
// keyboard through GETXCH, the help window and its messages, and what help
// puts back when it closes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "help/help.h"
#include "help/help_file_path.h"
#include "kit/help_category.h"
#include "kit/keyboard.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "support/help_fixture.h"
#include "dos/dos.h"
#include "support/headless.h"
#include "support/temp_tree.h"

using namespace kit;

namespace {

// Registration passes this as the hook, and its attribute 7 is what the first test looks for
// beside and below the help window.
void shadow_hook() { WSHADOW(7); }

int f2_presses = 0;
void f2_hot_key() { ++f2_presses; }
constexpr KeyCode F2 = 0x3C00;

// WHELPWIN puts the border's corner at screen row 5, column 5, so the interior starts at (6, 6).
// For example, interior(1, 25) reads screen row 7, columns 6 to 30. Moving the help window means
// changing these offsets.
std::string interior(int r, int n) { return test::row_text(6 + r, 6, 6 + n - 1); }

// A screen with the form window drawn and help registered as at start-up,
// and a script of steps: each checks the screen while a key is awaited,
// then types a key.
struct Facility : test::KeySteps {
    test::Headless screen;
    // Registration writes upper case into this buffer, so it can't be a string literal. The
    // constructor copies without a length check: a name may have at most 127 characters.
    char file[128];

    explicit Facility(const char* name = "c:\\no\\such\\dalk.hlp") {
        std::strcpy(file, name);
        // This form window counts as one, so the tests expect window_count() to be 1 with help
        // closed and 2 while its window is open.
        WOPEN(4, 0, 23, 79, 5, 31, 31);
        WPRINTS(5, 2, 30, "Search String:");
        WGOTOXY(5, 30);
        // As the tests below read them back, 64 colours the title, 71 the help text, 79 a link and
        // 31 the highlighted link.
        WHELPDEF(file, key::F1, 64, 71, 79, 31, shadow_hook);
        // Rows 5 to 21 and columns 5 to 74 include the border, which leaves an interior of 15 rows
        // by 68 columns.
        WHELPWIN(5, 5, 21, 74, 0, 1);
        drive(screen.keys);
    }
    // A null name removes the registration, so help doesn't outlive the buffer that holds its file
    // name.
    ~Facility() { WHELPDEF(nullptr, key::F1, 0, 0, 0, 0, nullptr); }
};

// Copies the whole screen at the moment it is constructed, so where it is declared in a test
// decides which state is kept. Equality covers the cells and the cursor and nothing else.
struct Snapshot {
    Screen s = SCREEN;
    bool operator==(const Snapshot& o) const {
        return std::memcmp(s.cell, o.s.cell, sizeof s.cell) == 0 && s.cursor == o.s.cursor;
    }
};

}  // namespace

TEST(HelpFacility, NoCategoryShowsItsMessageAndEscPutsTheScreenBack) {
    Facility h;
    WHELPCAT(0);
    Snapshot before;
    // The first step runs while help waits for its key. The second runs when help has closed and
    // GETXCH is waiting again, which is why the restored screen can be compared there.
    h.steps = {{[] {
                    EXPECT_EQ(test::row_text(5, 36, 43), "[ Help ]");
                    EXPECT_EQ(test::attr_at(5, 36), 64);
                    EXPECT_EQ(interior(0, 26), "No help category defined. ");
                    EXPECT_EQ(interior(1, 25), "Press a key to continue. ");
                    EXPECT_EQ(test::attr_at(6, 6), 71);
                    // The shadow lies one row below the bottom border at 21 and starts two columns
                    // in from the left border at 5, hence (22, 7). On the right it reaches column
                    // 74 + 2 = 76.
                    EXPECT_EQ(test::attr_at(22, 7), 7);   // the shadow
                    EXPECT_EQ(test::attr_at(6, 76), 7);
                    EXPECT_FALSE(SCREEN.cursor.visible);
                },
                key::ESC},
               {[&] { EXPECT_TRUE(Snapshot() == before) << "the screen as before"; }, 0x1E61}};
    h.screen.keys.type(key::F1);
    EXPECT_EQ(GETXCH(), 0x1E61) << "the key after help reaches the caller";
    EXPECT_EQ(h.done, 2u);
    EXPECT_EQ(window_count(), 1);
}

TEST(HelpFacility, TheCategoryComesFromTheStackWhenNoneIsCurrent) {
    // Registration turned the name to upper case in place.
    Facility h;
    EXPECT_STREQ(h.file, "C:\\NO\\SUCH\\DALK.HLP");
    WHELPPCAT(0);
    // With the current category zero, help falls back on this pushed 5. The message about the file
    // shows that a category was found, since without one the text would be that of the test above.
    WHELPUSHC(5);
    WHELPCAT(0);
    h.steps = {{[] {
                    EXPECT_EQ(interior(0, 42), "Help file not found:  C:\\NO\\SUCH\\DALK.HLP ");
                    EXPECT_EQ(interior(1, 25), "Press a key to continue. ");
                },
                key::ENTER},
               {[] {}, key::TAB}};
    h.screen.keys.type(key::F1);
    EXPECT_EQ(GETXCH(), key::TAB);
    EXPECT_EQ(h.done, 2u);
    EXPECT_EQ(current_help_category(), 0) << "the current category is put back";
}

TEST(HelpFacility, ALongFileNameWrapsAtTheInteriorsEdge) {
    // The name has 47 characters and the words before it take 22, so the message is 69 long in a
    // 68-column interior. Just the final P wraps, and the prompt moves down to the third row.
    std::string name = "C:\\" + std::string(8, 'D') + "\\" + std::string(8, 'E') + "\\" +
                       std::string(8, 'F') + "\\" + std::string(8, 'G') + "\\DALK.HLP";
    Facility h(name.c_str());
    WHELPCAT(6);
    h.steps = {{[&] {
                    std::string shown = "Help file not found:  " + name;
                    EXPECT_EQ(interior(0, 68), shown.substr(0, 68));
                    EXPECT_EQ(interior(1, 2), shown.substr(68, 1) + " ");
                    EXPECT_EQ(interior(2, 5), "Press");
                },
                key::ESC},
               {[] {}, key::ESC}};
    h.screen.keys.type(key::F1);
    EXPECT_EQ(GETXCH(), key::ESC);
    EXPECT_EQ(current_help_category(), 6);
}

TEST(HelpFacility, KeyBindingsAreSetAsideWhileHelpIsShown) {
    Facility h;
    WHELPCAT(0);
    // The same key is pressed twice to tell the two states apart: the first F2 closes the message
    // without a count, the second reaches the handler while GETXCH keeps waiting.
    bind_hot_key(F2, f2_hot_key);
    f2_presses = 0;
    // Inside help F2 is a plain key (here the one that closes the message),
    // and F1 opens no second help window.
    h.steps = {{[] {}, F2},
               {[] { EXPECT_EQ(f2_presses, 0); }, F2},
               {[] { EXPECT_EQ(f2_presses, 1) << "bound again after help"; }, key::F1},
               {[] { EXPECT_EQ(window_count(), 2); }, key::F1},
               {[] { EXPECT_EQ(window_count(), 1); }, 0x1E61}};
    h.screen.keys.type(key::F1);
    EXPECT_EQ(GETXCH(), 0x1E61);
    EXPECT_EQ(h.done, 5u);
    // The fixture's destructor removes the help registration but not this binding, so the test
    // undoes it itself.
    unbind_hot_key(F2);
}

TEST(HelpFacility, TheCursorComesBackWithItsShapeAndPlace) {
    for (bool visible : {true, false}) {
        Facility h;
        WHELPCAT(0);
        set_cursor_block(true);
        // The constructor's WGOTOXY left the cursor at row 9, column 30. Setting column 40
        // directly in SCREEN lets the check tell the cursor's real place from that earlier one.
        SCREEN.cursor.row = 9, SCREEN.cursor.col = 40;
        if (!visible) HIDECUR();
        Cursor before = SCREEN.cursor;
        h.steps = {{[] {}, key::ESC}, {[] {}, key::ENTER}};
        h.screen.keys.type(key::F1);
        GETXCH();
        EXPECT_EQ(SCREEN.cursor, before) << visible;
    }
}

TEST(HelpFacility, QueuedKeysAreNeverHelp) {
    Facility h;
    // KBPUT places F1 in the kit's own queue instead of the scripted keyboard, and GETXCH hands it
    // back as an ordinary key.
    KBPUT(key::F1);
    EXPECT_EQ(GETXCH(), key::F1);
    EXPECT_EQ(window_count(), 1);
}

TEST(HelpFacility, ANullFileNameRemovesTheRegistration) {
    Facility h;
    WHELPDEF(nullptr, key::F1, 0, 0, 0, 0, nullptr);
    h.screen.keys.type(key::F1);
    EXPECT_EQ(GETXCH(), key::F1);
    EXPECT_EQ(window_count(), 1);
}

TEST(HelpFacility, AWindowThatCannotOpenShowsNothing) {
    Facility h;
    WHELPWIN(5, 5, 5, 74, 0, 1);  // too small for its border
    Snapshot before;
    // No help window waits for a key, so this single step runs at the caller's own wait: F1 is
    // swallowed and ENTER is the key returned.
    h.steps = {{[] {}, key::ENTER}};
    h.screen.keys.type(key::F1);
    EXPECT_EQ(GETXCH(), key::ENTER);
    EXPECT_TRUE(Snapshot() == before);
}

TEST(HelpFacility, AMissingHelpFileIsReportedAtStartUp) {
    test::Headless screen;
    // Static so that the hook, a lambda without captures, can still write to it. It keeps its
    // value between runs of the test, hence the clear.
    static std::string shown;
    shown.clear();
    dalk::install_notice_hooks({[](const char* m, const char*, int) { shown = m; return false; }, nullptr});
    dalk::find_help_file();
    dalk::install_notice_hooks({});
    EXPECT_EQ(shown, "Unable to open help file");
}

TEST(HelpFacility, TheHelpFileLiesBesideTheProgram) {
    // The buffer of 128 bytes holds 127 characters and the terminator. With 110 D's the result is
    // 3 + 110 + 9 = 122 characters and fits; with 116 it is 128 and fails, though the program path
    // itself has just 124.
    struct Case { std::string program; bool ok; std::string name; } cases[] = {
        {"C:\\TOOLS\\DALK", true, "C:\\TOOLS\\DALK.HLP"},
        {"C:\\DALK", true, "C:\\DALK.HLP"},
        {"DALK", true, "DALK.HLP"},
        {"C:\\" + std::string(110, 'D') + "\\DALK", true, "C:\\" + std::string(110, 'D') + "\\DALK.HLP"},
        // The directory fits, its help file does not.
        {"C:\\" + std::string(116, 'D') + "\\DALK", false, ""},
        {"C:\\" + std::string(110, 'D') + "\\" + std::string(12, 'X'), true,
         "C:\\" + std::string(110, 'D') + "\\DALK.HLP"},  // a program path of 126 characters
        {"C:\\X\\" + std::string(123, 'D'), false, ""},  // the path itself is too long
    };
    for (const Case& c : cases) {
        // Starting from "old" shows that a failing call empties the name instead of leaving it
        // untouched.
        char name[128] = "old";
        EXPECT_EQ(dalk::help_file_path(c.program.c_str(), name, sizeof name), c.ok) << c.program;
        EXPECT_EQ(name, c.name) << c.program;
    }
}

// An installed program's help file: share\DALK beside the program's
// directory, the root being its own parent.
TEST(HelpFacility, AnInstalledProgramsHelpFileLiesInShareBesideItsDirectory) {
    // The program's name and its last directory are dropped, then SHARE\DALK\DALK.HLP is added:
    // C:\USR\BIN\DALK gives C:\USR\SHARE\DALK\DALK.HLP. A bare name has no directory to drop, so
    // it goes up through "..". In the long case the program path has 122 characters but the result
    // would need 133.
    struct Case { std::string program; bool ok; std::string name; } cases[] = {
        {"C:\\USR\\BIN\\DALK", true, "C:\\USR\\SHARE\\DALK\\DALK.HLP"},
        {"C:\\USR\\LOCAL\\BIN\\DALK", true, "C:\\USR\\LOCAL\\SHARE\\DALK\\DALK.HLP"},
        {"C:\\BIN\\DALK", true, "C:\\SHARE\\DALK\\DALK.HLP"},
        {"C:\\DALK", true, "C:\\SHARE\\DALK\\DALK.HLP"},
        {"\\DALK", true, "\\SHARE\\DALK\\DALK.HLP"},
        {"BIN\\DALK", true, "SHARE\\DALK\\DALK.HLP"},
        {"DALK", true, "..\\SHARE\\DALK\\DALK.HLP"},
        // The program's path fits, the help file's does not.
        {"C:\\" + std::string(110, 'D') + "\\BIN\\DALK", false, ""},
        {"C:\\X\\" + std::string(123, 'D'), false, ""},  // the path itself is too long
    };
    for (const Case& c : cases) {
        char name[128] = "old";
        EXPECT_EQ(dalk::installed_help_file_path(c.program.c_str(), name, sizeof name), c.ok) << c.program;
        EXPECT_EQ(name, c.name) << c.program;
    }
}

namespace {

// A help file in a temporary directory, and help registered with it.
struct WithFile {
    // Must stay declared before name, whose initialiser calls tree.dos(). In the tests a WithFile
    // likewise comes before its Facility, so help is unregistered before the directory object is
    // destroyed.
    test::TempTree tree;
    std::string name;
    explicit WithFile(const std::string& bytes) : name(tree.dos() + "\\DALK.HLP") {
        tree.write("DALK.HLP", bytes);
    }
};

// Category 5 has two pages, parted by *P. Category 1 has two links between carets: the first
// matches the title of category 5, the second matches no title, for the missing-link case.
const std::string SAMPLE = helptest::help_image({
    {5, "Search String", "The text to look for.\r\n*P\r\nSecond page.\r\n*E\r\n"},
    {1, "Using DALK", "Fields: ^Search String^ and ^Nowhere^\r\n*E\r\n"},
});

}  // namespace

TEST(HelpFacility, F1ShowsTheCurrentCategoryAndEscPutsTheScreenBack) {
    WithFile f(SAMPLE);
    Facility h(f.name.c_str());
    WHELPCAT(5);
    Snapshot before;
    h.steps = {{[] {
                    EXPECT_EQ(interior(0, 22), "The text to look for. ");
                    EXPECT_EQ(test::attr_at(6, 6), 71);
                    // The bottom border offers PgDn on the first page, and PgUp in the same cells
                    // on the last.
                    EXPECT_EQ(test::row_text(21, 57, 65), std::string(5, '\xC4') + "PgDn");
                },
                key::PGDN},
               {[] {
                    // The trailing blanks matter: the first page's line was longer, and its
                    // remains must be gone.
                    EXPECT_EQ(interior(0, 22), "Second page.          ");
                    EXPECT_EQ(test::row_text(21, 57, 65), std::string(5, '\xC4') + "PgUp");
                },
                key::ESC},
               {[&] { EXPECT_TRUE(Snapshot() == before); }, key::ENTER}};
    h.screen.keys.type(key::F1);
    EXPECT_EQ(GETXCH(), key::ENTER);
    EXPECT_EQ(h.done, 3u);
    EXPECT_EQ(current_help_category(), 5);
}

TEST(HelpFacility, ALinkIsFollowedAndAMissingOneReported) {
    WithFile f(SAMPLE);
    Facility h(f.name.c_str());
    WHELPCAT(1);
    h.steps = {{[] {
                    EXPECT_EQ(interior(0, 38), "Fields: Search String and Nowhere     ");
                    // The carets aren't printed, so the first link starts at interior column 8 and
                    // the second at 8 + 13 + 5 = 26.
                    EXPECT_EQ(test::attr_at(6, 6 + 8), 31);   // highlighted
                    EXPECT_EQ(test::attr_at(6, 6 + 26), 79);  // the other link
                },
                key::END},
               {[] {}, key::ENTER},
               {[] {
                    EXPECT_EQ(interior(1, 34), "Help category not found:  Nowhere ");
                    EXPECT_EQ(interior(2, 24), "Press a key to continue.");
                },
                key::ENTER},
               {[] {
                    EXPECT_EQ(interior(1, 10), std::string(10, ' '));
                    EXPECT_EQ(test::attr_at(6, 6 + 8), 31);  // the page again, first link lit
                },
                0x1F73 /* s: onto Search String, not followed */},
               {[] { EXPECT_EQ(test::attr_at(6, 6 + 8), 31); }, key::ENTER},
               {[] { EXPECT_EQ(interior(0, 22), "The text to look for. "); }, key::ESC},
               {[] {}, key::ESC}};
    h.screen.keys.type(key::F1);
    EXPECT_EQ(GETXCH(), key::ESC);
    EXPECT_EQ(h.done, 7u);
}

TEST(HelpFacility, OnAMonochromeDisplayTheHighlightIsTheReversedLink) {
    WithFile f(SAMPLE);
    Facility h(f.name.c_str());
    // The constructor registered help before this switch, so VIDEOINIT and a fresh registration
    // follow it, in that order.
    h.screen.display.mono = true;
    VIDEOINIT();
    WHELPDEF(h.file, key::F1, 64, 71, 79, 31, shadow_hook);
    WHELPCAT(1);
    h.steps = {{[] {
                    // The registered highlight 31 would map to 15, the same as an ordinary link's
                    // 79, and the two would look alike. Reversing the mapped link attribute keeps
                    // them apart.
                    EXPECT_EQ(test::attr_at(6, 6 + 8), mono_attr(reverse_attr(mono_attr(79))));
                    EXPECT_EQ(test::attr_at(6, 6 + 26), mono_attr(79));
                    EXPECT_EQ(test::attr_at(6, 6), mono_attr(71));
                },
                key::ESC},
               {[] {}, key::ESC}};
    h.screen.keys.type(key::F1);
    GETXCH();
    EXPECT_EQ(h.done, 2u);
}

TEST(HelpFacility, ACategoryMissingFromTheIndexIsReported) {
    struct Case { std::string bytes; int16_t category; } cases[] = {
        {SAMPLE, 42},
        // Without its "*I" line no category is found at all.
        {"*X\r\n" + SAMPLE.substr(4), 5},
        {"", 5},
    };
    // Each file here exists, even the empty one, so the report concerns the category and not the
    // file. The "*X" line is as long as the "*I" line it replaces, which leaves the positions of
    // everything after it unchanged.
    for (const Case& c : cases) {
        WithFile f(c.bytes);
        Facility h(f.name.c_str());
        WHELPCAT(c.category);
        std::string says = "Help category not found:  " + std::to_string(c.category) + " ";
        h.steps = {{[&] {
                        EXPECT_EQ(interior(0, static_cast<int>(says.size())), says);
                        EXPECT_EQ(interior(1, 24), "Press a key to continue.");
                    },
                    key::ESC},
                   {[] {}, key::ESC}};
        h.screen.keys.type(key::F1);
        GETXCH();
        EXPECT_EQ(h.done, 2u);
    }
}

TEST(HelpFacility, TheHelpFileIsLookedForBesideTheProgram) {
    test::Headless screen;
    char own[200];
    ASSERT_TRUE(dos::own_path(own, sizeof own));
    std::string expected = own;
    // Adding 1 keeps the backslash. If the path had none, npos + 1 wraps to 0 and the expected
    // name is DALK.HLP alone.
    expected = expected.substr(0, expected.rfind('\\') + 1) + "DALK.HLP";
    // The hook drops the notice, since the test is about the name left in HLPNAME and not about
    // whether that file can be opened.
    dalk::install_notice_hooks({[](const char*, const char*, int) { return false; }, nullptr});
    dalk::find_help_file();
    dalk::install_notice_hooks({});
    EXPECT_EQ(dalk::HLPNAME, expected);
}
