// Paging through a category and its links in the help window.
#include <gtest/gtest.h>

#include <functional>

#include "help/help_links.h"
#include "help/help_pages.h"
#include "support/help_fixture.h"
#include "kit/keyboard.h"
#include "kit/window.h"
#include "support/headless.h"

using namespace kit;
using dalk::HelpFile;
using dalk::HelpLinks;
using helptest::Category;
using helptest::help_image;
using helptest::MemoryBytes;

namespace {

// The border, text, link and highlighted link attributes, in the same order as WHELPDEF takes
// them.
const dalk::HelpLook LOOK{64, 71, 79, 31};
constexpr int IN_TOP = 6, IN_LEFT = 6;

std::string interior(int r, int n = 20) { return test::row_text(IN_TOP + r, IN_LEFT, IN_LEFT + n - 1); }
// Reads the nine columns of the bottom border where the paging hint stands, just enough for
// "PgUp/PgDn".
std::string hint() { return test::row_text(21, 57, 65); }
// The horizontal line character of the PC character set. Five of these and a four-letter hint fill
// the nine columns.
const std::string BORDER5(5, '\xC4');

// The help window over a file, and a script of steps: each step checks the
// screen as it stands while help waits for a key, then types that key.
struct Pages : test::KeySteps {
    // The order of the members matters: the screen must exist before the window is opened on it,
    // and the bytes before the file that reads them.
    test::Headless screen;
    WINDOW window = WOPEN(5, 5, 21, 74, 0, 64, 64);
    MemoryBytes bytes;
    HelpFile file{bytes};

    explicit Pages(const std::vector<Category>& cats) : bytes(help_image(cats)) {}
    // Returns void because ASSERT_TRUE needs that to leave the function. The last check shows that
    // the whole script was played, so help did not close before its last key.
    void run(int16_t category) {
        drive(screen.keys);
        ASSERT_TRUE(file.find_number(category));
        dalk::show_pages(file, LOOK);
        EXPECT_EQ(done, steps.size());
    }
};

}  // namespace

TEST(HelpPages, OnePageHasNoHintAndIgnoresPaging) {
    Pages p({{1, "One", "Hello\r\n*E\r\n"}});
    auto same = [] {
        EXPECT_EQ(interior(0, 6), "Hello ");
        EXPECT_EQ(hint(), std::string(9, '\xC4'));
    };
    // Paging keys and F1 leave the page as it is. The last step also queues an x while help waits,
    // to see whether it is still there after ESC.
    p.steps = {{same, key::PGDN}, {same, key::PGUP}, {same, key::F1},
               {[&] { same(); KBPUT('x'); }, key::ESC}};
    p.run(1);
    EXPECT_EQ(KBMHIT(), 0) << "ESC empties the queue";
}

TEST(HelpPages, PagingShowsTheHintInItsFourForms) {
    Pages p({{1, "One", "first page\r\n*P\r\nsecond\r\n*P\r\nthird\r\n*E\r\n"}});
    // The inner lambda copies its strings, because the arguments are temporaries that are gone by
    // the time the step runs.
    auto at = [](const std::string& text, const std::string& h) {
        return [=] {
            EXPECT_EQ(interior(0, 11), text);
            EXPECT_EQ(hint(), h);
            EXPECT_EQ(test::attr_at(21, 57), 64);
        };
    };
    auto first = at("first page ", BORDER5 + "PgDn");
    auto middle = at("second     ", "PgUp/PgDn");
    auto last = at("third      ", BORDER5 + "PgUp");
    // PgUp on the first page and PgDn on the last change nothing. The fourth form, with no hint at
    // all, belongs to a category of one page.
    p.steps = {{first, key::PGUP}, {first, key::PGDN}, {middle, key::PGDN},
               {last, key::PGDN}, {last, key::PGUP}, {middle, key::PGUP}, {first, key::ESC}};
    p.run(1);
}

TEST(HelpPages, LinksAreAMenuDrawnInTheLinkAttributes) {
    Pages p({{1, "One", "See ^Two^ or ^Three^.\r\n*E\r\n"},
             {2, "Two", "This is two.\r\n*E\r\n"},
             {3, "Three", "Three here.\r\n*E\r\n"}});
    // Takes the column and length of the lit link and the column of the other one. "See " puts Two
    // at 4 to 6, and " or " puts Three at 11 to 15. The first and last cells of the lit link are
    // both checked.
    auto highlighted = [](int col, int len, int other_col) {
        return [=] {
            EXPECT_EQ(interior(0, 19), "See Two or Three.  ");
            EXPECT_EQ(test::attr_at(IN_TOP, IN_LEFT + col), 31);
            EXPECT_EQ(test::attr_at(IN_TOP, IN_LEFT + col + len - 1), 31);
            EXPECT_EQ(test::attr_at(IN_TOP, IN_LEFT + other_col), 79);
            EXPECT_EQ(test::attr_at(IN_TOP, IN_LEFT), 71);
        };
    };
    // RIGHT on the last link goes round to the first. The letter t on Two moves to the next link
    // with that initial, Three, and only ENTER follows it.
    p.steps = {{highlighted(4, 3, 11), key::RIGHT},
               {highlighted(11, 5, 4), key::RIGHT},
               {highlighted(4, 3, 11), key::PGUP},  // first page: a plain key
               {highlighted(4, 3, 11), 0x1474 /* t */},
               {highlighted(11, 5, 4), key::ENTER},
               {[] { EXPECT_EQ(interior(0, 13), "Three here.  "); }, key::ESC}};
    p.run(1);
}

TEST(HelpPages, ALinkToAMissingCategoryShowsTheOneBeforeAgain) {
    Pages p({{1, "One", "page 0 ^Gone^\r\n*P\r\npage 1\r\n*E\r\n"}});
    p.steps = {{[] {}, key::ENTER},
               {[] {
                    // The page's one line ended in a line end, so the message starts on the second
                    // row, below the text.
                    EXPECT_EQ(interior(1, 31), "Help category not found:  Gone ");
                    EXPECT_EQ(interior(2, 25), "Press a key to continue. ");
                },
                key::ESC},
               {[] {
                    // ESC closed the message and not help. The page is drawn afresh, which clears
                    // the message, and PgDn still turns the pages of the old category.
                    EXPECT_EQ(interior(0, 12), "page 0 Gone ");
                    EXPECT_EQ(interior(1, 5), "     ");
                    EXPECT_EQ(hint(), BORDER5 + "PgDn");
                },
                key::PGDN},
               {[] { EXPECT_EQ(interior(0, 8), "page 1  "); }, key::ESC}};
    p.run(1);
}

TEST(HelpLinks, KeysMoveTheHighlight) {
    // Reading order:  0 "Alpha" (0,0)   1 "Beta" (0,30)
    //                 2 "Gamma" (2,4)   3 "Delta" (2,40)
    //                 4 "alpine" (4,25)
    HelpLinks links;
    // Puts a link in the next free slot and raises the count. The calls must follow reading order,
    // because a link's index is its place in that order.
    auto add = [&](int row, int col, const char* text) {
        dalk::HelpLink& l = links.link[links.count++];
        l.row = row, l.col = col, l.length = static_cast<int>(std::strlen(text));
        std::strcpy(l.text, text);
    };
    add(0, 0, "Alpha"), add(0, 30, "Beta"), add(2, 4, "Gamma"), add(2, 40, "Delta"), add(4, 25, "alpine");
    // LEFT and RIGHT follow reading order and go round at the ends. UP and DOWN go to the next row
    // with links and take the one nearest in column: from Beta at 30, Delta at 40 is 10 away and
    // Gamma at 4 is 26. A letter is looked for after the current link, in either case, and the
    // highlight stays if no other link fits. The result -1 means that the key is not for the menu.
    struct Case { int from; KeyCode key; int to; } cases[] = {
        {0, key::RIGHT, 1}, {4, key::RIGHT, 0}, {0, key::LEFT, 4}, {3, key::LEFT, 2},
        {0, key::DOWN, 2}, {1, key::DOWN, 3}, {2, key::DOWN, 4}, {4, key::DOWN, 1},
        {0, key::UP, 4}, {3, key::UP, 1}, {4, key::UP, 3},
        {2, key::HOME, 0}, {2, key::END, 4},
        {0, 0x1E61 /* a */, 4}, {4, 0x1E41 /* A */, 0}, {1, 0x2064 /* d */, 3},
        {3, 0x2064 /* d */, 3}, {0, 0x2D78 /* x */, 0},
        {0, key::F1, -1}, {0, key::PGDN, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dalk::move_highlight(links, c.from, c.key), c.to) << c.from << " key " << c.key;
}
