// The built program in an 80x25 pseudo-terminal: the start-up frame in
// colour and in monochrome, the exits, and a terminal that is too small.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include "pty/pty_harness.h"

namespace {

constexpr int ROWS = 25, COLS = 80;

// The expected screen: a code page 437 character and a PC attribute byte for each cell, kept in
// two arrays of the same shape.
struct Frame {
    uint8_t ch[ROWS][COLS];
    uint8_t attr[ROWS][COLS];
};

// Overwrites both character and attribute from (row, col) on. Nothing is clipped, so the text must
// end within the row.
void text_at(Frame& f, int row, int col, const char* text, uint8_t attr) {
    for (int i = 0; text[i]; ++i) {
        f.ch[row][col + i] = static_cast<uint8_t>(text[i]);
        f.attr[row][col + i] = attr;
    }
}

// Sets all 80 cells of the row, so it has to run before any text_at on that row, which it would
// wipe out. With a space as the line it draws an empty row between two borders.
void ruled_row(Frame& f, int row, uint8_t left, uint8_t line, uint8_t right, uint8_t attr) {
    f.ch[row][0] = left;
    for (int c = 1; c < COLS - 1; ++c) f.ch[row][c] = line;
    f.ch[row][COLS - 1] = right;
    for (int c = 0; c < COLS; ++c) f.attr[row][c] = attr;
}

// The looks of the first screen: each attribute in colour, and what a
// monochrome display shows for it (bright or normal grey on black).
struct Attr {
    uint8_t colour, mono;
};
// Bit 0x08 of an attribute makes the character bright and decides the monochrome value here:
// TITLE, 0x47, lacks it and becomes 0x07, while 0x4E, 0x4F, 0x1F and 0x1E have it and become 0x0F.
constexpr Attr HEADER_RULE{0x4E, 0x0F}, MAKER{0x4F, 0x0F}, TITLE{0x47, 0x07}, FORM{0x1F, 0x0F},
    PROMPT{0x1E, 0x0F}, FOOTER{0x4F, 0x0F};

// The first screen, cell by cell (code page 437 and PC attributes, mapped
// for a monochrome display): the frame, and the form as it first opens with
// the cursor in its first field.
Frame first_screen(bool monochrome) {
    Frame f;
    auto at = [monochrome](Attr l) { return monochrome ? l.mono : l.colour; };
    // Only the characters are cleared. The attributes start out indeterminate and are set by the
    // ruled_row calls below, which between them must cover all 25 rows.
    std::memset(f.ch, ' ', sizeof f.ch);
    ruled_row(f, 0, 0xDA, 0xC4, 0xBF, at(HEADER_RULE));
    for (int r : {1, 2}) {
        ruled_row(f, r, 0xB3, ' ', 0xB3, at(MAKER));
        // ruled_row gave the whole row the MAKER look; the two border cells go back to the look of
        // the rules above and below them.
        f.attr[r][0] = f.attr[r][COLS - 1] = at(HEADER_RULE);
    }
    text_at(f, 1, 27, "Quorvel Consulting Services", at(MAKER));
    text_at(f, 2, 24, "Search and Replace Utility  v1.1", at(TITLE));
    ruled_row(f, 3, 0xC0, 0xC4, 0xD9, at(HEADER_RULE));
    // Rows 4 to 23 are first laid down as empty bordered rows; the top edge, the five separators
    // and the bottom edge are then drawn over some of them, so this loop must come first.
    for (int r = 4; r <= 23; ++r) ruled_row(f, r, 0xB3, ' ', 0xB3, at(FORM));
    ruled_row(f, 4, 0xDA, 0xC4, 0xBF, at(FORM));
    for (int r : {7, 10, 13, 16, 18}) ruled_row(f, r, 0xC3, 0xC4, 0xB4, at(FORM));
    ruled_row(f, 23, 0xC0, 0xC4, 0xD9, at(FORM));
    ruled_row(f, 24, ' ', ' ', ' ', at(FOOTER));
    text_at(f, 24, 1, "[F1]=Help", at(FOOTER));
    text_at(f, 24, 69, "[ESC]=Exit", at(FOOTER));
    struct Prompt {
        int row, col;
        const char* text;
    } prompts[] = {
        {5, 2, "Path For Files:"},        {5, 53, "Include Sub-dirs?:"},
        {6, 2, "File Specs (*.BAT):"},    {8, 2, "Search String:"},
        {9, 2, "Search String Length:"},  {11, 2, "Action:"},
        {12, 2, "Audit Trail File Name:"}, {14, 2, "New     String:"},
        {15, 2, "New     String Length:"}, {17, 2, "Is CaSe SiGnIfIcAnT?:"},
    };
    for (const Prompt& p : prompts) text_at(f, p.row, p.col, p.text, at(PROMPT));
    struct Field {
        int row, col, length;
        const char* text;
    } fields[] = {
        {5, 25, 25, ""},  {5, 75, 1, "Y"},  {6, 25, 12, ""}, {6, 43, 12, ""}, {6, 61, 12, ""},
        {8, 25, 50, ""},  {9, 25, 2, " 0"}, {11, 25, 44, "Simulate - Log shows updates, but none done"},
        {12, 25, 40, "DALK.LOG"}, {12, 67, 11, "In Detail "}, {14, 25, 50, ""},
        {15, 25, 2, " 0"}, {17, 25, 1, "Y"},
    };
    // The field being edited, and the others: on a monochrome display the
    // reverse of the edited field's look.
    uint8_t editing = monochrome ? 0x0F : 0x4F, other = monochrome ? 0x70 : 0x1B;
    // The loop must bind by reference: the edited field is recognised by its address, as the first
    // element of the array, and a copy would never match it.
    for (const Field& fd : fields) {
        // Padding to the full length gives the empty part of a field its colour too: DALK.LOG, 8
        // characters in a field of 40, gets 32 spaces. A text longer than its field would make the
        // unsigned difference wrap round to a huge count.
        std::string text = fd.text + std::string(fd.length - std::strlen(fd.text), ' ');
        text_at(f, fd.row, fd.col, text.c_str(), &fd == fields ? editing : other);
    }
    return f;
}

// Every cell's character; and its colours, or (monochrome) the terminal's
// default colours with bold, reverse and blink standing for the mapped
// attribute. A terminal of 24 rows shows the first 24.
::testing::AssertionResult shows(const pty::VtScreen& s, const Frame& f, bool monochrome) {
    // All wrong cells are counted but only the first is described, which keeps the failure message
    // to one line.
    int wrong = 0;
    std::string first;
    for (int r = 0; r < ROWS && r < s.rows(); ++r)
        for (int c = 0; c < COLS; ++c) {
            bool ok = s.cp437_at(r, c) == f.ch[r][c];
            pty::VtScreen::Attrs a = s.attrs_at(r, c);
            ok = ok && !a.underline;
            if (!monochrome) {
                // Bold and reverse must be off as well, so a colour screen has to get its look
                // from the colours alone.
                ok = ok && s.pc_attr_at(r, c) == f.attr[r][c] && !a.bold && !a.reverse;
            } else {
                uint8_t m = f.attr[r][c];
                // For example, 0x0F asks for bold without reverse, 0x70 for reverse without bold,
                // and 0x07 for neither.
                ok = ok && a.fg == -1 && a.bg == -1 && a.bold == bool(m & 0x08) &&
                     a.reverse == (m == 0x70 || m == 0xF0) && a.blink == bool(m & 0x80);
            }
            if (!ok && wrong++ == 0)
                first = "(" + std::to_string(r) + "," + std::to_string(c) + "): char " +
                        std::to_string(s.cp437_at(r, c)) + " attr " + std::to_string(s.pc_attr_at(r, c)) +
                        ", expected char " + std::to_string(f.ch[r][c]) + " attr " +
                        std::to_string(f.attr[r][c]);
    }
    if (!wrong) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " cells differ, first at " << first;
}

// Looks at characters only; a space in any colour counts as blank.
bool blank(const pty::VtScreen& s) {
    for (int r = 0; r < s.rows(); ++r)
        for (int c = 0; c < s.cols(); ++c)
            if (s.unicode_at(r, c) != U' ') return false;
    return true;
}

// Leaves with ESC from wherever the program is waiting: a message box
// takes one ESC, the form the next.
std::optional<int> leave(pty::Program& p) {
    constexpr const char* PROMPT = "Press any key to continue";
    for (int i = 0; i < 4 && p.running(); ++i) {
        bool box = p.screen().contains(PROMPT);
        p.send_key("ESC");
        if (box)
            p.wait_until([&] { return !p.screen().contains(PROMPT); });
        else if (auto code = p.wait_exit())
            return code;
    }
    return p.wait_exit(0);
}

// One terminal to test on. env is a single NAME=value setting, or an empty string for none; lang
// and rows have defaults, so the table below states them only where they differ.
struct Look {
    const char* term;
    const char* env;
    bool monochrome;
    const char* lang = "C.UTF-8";
    int rows = ROWS;
};
// GoogleTest finds this overload by the argument's type and uses it to describe the parameter of a
// failing test.
void PrintTo(const Look& l, std::ostream* os) {
    *os << "TERM=" << l.term << " " << l.env << " LANG=" << l.lang << " rows " << l.rows;
}

// True for any LANG other than C.UTF-8. The tests then expect output made of 7-bit bytes only, and
// a message box with single lines.
bool eight_bit(const Look& l) { return std::strcmp(l.lang, "C.UTF-8") != 0; }

pty::Options options_for(const Look& l) {
    pty::Options o;
    o.term = l.term;
    o.lang = l.lang;
    o.rows = l.rows;
    if (*l.env) o.env = {l.env};
    return o;
}

// Whether every byte the program sent is a 7-bit one.
bool seven_bit(const std::string& output) {
    // The loop variable is unsigned because plain char may be signed, and a byte such as 0xC4
    // would then be negative and pass the check.
    for (unsigned char c : output)
        if (c >= 0x80) return false;
    return true;
}

class FrameLook : public ::testing::TestWithParam<Look> {};

TEST_P(FrameLook, ShowsTheFrameAndTheFirstForm) {
    pty::Program p(options_for(GetParam()));
    ASSERT_TRUE(p.wait_for_text(GetParam().rows < ROWS ? "Path For Files:" : "[ESC]=Exit")) << p.screen().text();
    Frame f = first_screen(GetParam().monochrome);
    EXPECT_TRUE(p.wait_until([&] { return shows(p.screen(), f, GetParam().monochrome); }));
    EXPECT_TRUE(shows(p.screen(), f, GetParam().monochrome));
    if (eight_bit(GetParam())) {
        EXPECT_TRUE(seven_bit(p.output()));
    }
    EXPECT_EQ(leave(p), 0);
}

// The message box has a double border: drawn single where only the
// terminal's line-drawing set can draw it.
TEST_P(FrameLook, DrawsTheMessageBoxBorder) {
    pty::Program p(options_for(GetParam()));
    ASSERT_TRUE(p.wait_for_text("Path For Files:"));
    p.send_key("Ctrl-Enter");  // completes the form; a check fails
    ASSERT_TRUE(p.wait_for_text("You must specify a file spec")) << p.screen().text();
    ASSERT_TRUE(p.wait_until([&] { return p.screen().cp437_at(17, 55) != ' '; }));
    const bool single = eight_bit(GetParam());
    const pty::VtScreen& s = p.screen();
    EXPECT_EQ(s.cp437_at(14, 24), single ? 0xDA : 0xC9);
    EXPECT_EQ(s.cp437_at(14, 40), single ? 0xC4 : 0xCD);
    EXPECT_EQ(s.cp437_at(15, 24), single ? 0xB3 : 0xBA);
    EXPECT_EQ(s.cp437_at(17, 55), single ? 0xD9 : 0xBC);
    if (single) {
        EXPECT_TRUE(seven_bit(p.output()));
    }
    EXPECT_EQ(leave(p), 0);
}

TEST_P(FrameLook, BlinksTheMessageBoxPrompt) {
    pty::Program p(options_for(GetParam()));
    ASSERT_TRUE(p.wait_for_text("Path For Files:"));
    p.send_key("Ctrl-Enter");  // completes the form; some message box follows
    ASSERT_TRUE(p.wait_for_text("Press any key to continue")) << p.screen().text();
    // This must hold before the search below, which has no bound of its own and stops only at a P.
    // The form has a separator line on this row, so the first P belongs to the prompt.
    ASSERT_NE(p.screen().row_text(16).find("Press any key to continue"), std::string::npos);
    int col = 0;
    while (p.screen().unicode_at(16, col) != U'P') ++col;
    pty::VtScreen::Attrs a = p.screen().attrs_at(16, col);
    EXPECT_TRUE(a.blink);
    if (GetParam().monochrome) {
        EXPECT_FALSE(a.bold);
        EXPECT_FALSE(a.reverse);
    } else {
        // 0xC7 is the blink bit 0x80 plus 0x47, which has no bright bit; that is why the
        // monochrome branch expects neither bold nor reverse.
        EXPECT_EQ(p.screen().pc_attr_at(16, col), 0xC7);
    }
    EXPECT_EQ(leave(p), 0);
}

// The name leaves out a TERM that begins with x, because the hyphen in xterm-256color is not
// allowed in a test name. The index at the end keeps names unique: the first entry becomes Colour0
// and the last linuxColourEightBitRows247.
INSTANTIATE_TEST_SUITE_P(Terminals, FrameLook,
                         ::testing::Values(Look{"xterm-256color", "", false},
                                           Look{"vt100", "", true},
                                           Look{"xterm-256color", "NO_COLOR=1", true},
                                           Look{"xterm-256color", "", false, "C.UTF-8", 24},
                                           Look{"xterm-256color", "", false, "C"},
                                           Look{"vt100", "", true, "C"},
                                           Look{"linux", "", false},
                                           Look{"linux", "", false, "C", 24}),
                         [](const auto& info) {
                             return std::string(info.param.term[0] == 'x' ? "" : info.param.term) +
                                    (info.param.monochrome ? "Mono" : "Colour") +
                                    (*info.param.env ? "NoColor" : "") + (eight_bit(info.param) ? "EightBit" : "") +
                                    (info.param.rows < ROWS ? "Rows24" : "") + std::to_string(info.index);
                         });

// The insert and overwrite cursors: xterm's DECSCUSR from terminfo's Ss,
// the Linux console's own sequences, nothing where the terminal has no
// shapes (a VT100); the terminal's default shape back at the end.
TEST(CursorShape, UsesTheTerminalsOwnSequences) {
    struct Case {
        const char* term;
        const char* underline;
        const char* block;
        const char* reset;
    };
    const Case cases[] = {
        {"xterm-256color", "\x1b[4 q", "\x1b[2 q", "\x1b[0 q"},
        {"linux", "\x1b[?2c", "\x1b[?6c", "\x1b[?0c"},
        {"vt100", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        pty::Options o;
        o.term = c.term;
        pty::Program p(o);
        ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
        p.send_key("Ins");
        if (c.block) {
            // The block shape follows the underline one; a loaded machine may take a while.
            p.wait_until([&] {
                size_t u = p.output().find(c.underline);
                return u != std::string::npos && p.output().find(c.block, u) != std::string::npos;
            });
        } else {
            // Ins was taken once a key typed after it shows.
            p.send("x");
            p.wait_until([&] { return p.screen().row_text(5).find('X') != std::string::npos; });
        }
        std::string before_exit = p.output();
        p.send_key("ESC");
        ASSERT_EQ(p.wait_exit(), 0);
        std::string tail = p.output().substr(before_exit.size());
        if (!c.underline) {
            for (const char* seq : {" q", "?2c", "?6c", "?0c"})
                EXPECT_EQ(p.output().find(seq), std::string::npos) << c.term << " " << seq;
            continue;
        }
        size_t underline = before_exit.find(c.underline);
        EXPECT_NE(underline, std::string::npos) << c.term;
        EXPECT_NE(before_exit.find(c.block, underline), std::string::npos) << c.term;  // Ins
        EXPECT_NE(tail.find(c.reset), std::string::npos) << c.term;
        for (const char* other : {"\x1b[4 q", "\x1b[?2c"}) {
            if (std::strcmp(other, c.underline) != 0) {
                EXPECT_EQ(p.output().find(other), std::string::npos) << c.term;
            }
        }
    }
}

TEST(Exit, EscLeavesACleanTerminalInCookedMode) {
    pty::Program p;
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    EXPECT_FALSE(p.tty_cooked());
    // The alternate screen first, then the key protocols asked for.
    EXPECT_EQ(p.output().rfind("\x1b[?1049h", 0), 0u);
    EXPECT_LT(p.output().find("\x1b[>4;1m\x1b[>1u"), p.output().find("\x1b[2J"));
    p.send_key("ESC");
    ASSERT_EQ(p.wait_exit(), 0);
    EXPECT_TRUE(blank(p.screen())) << p.screen().text();
    pty::VtScreen::Cursor c = p.screen().cursor();
    EXPECT_EQ(c.row, 0);
    EXPECT_EQ(c.col, 0);
    EXPECT_TRUE(c.visible);
    EXPECT_TRUE(c.block);  // the default shape is back
    EXPECT_TRUE(p.tty_cooked());
    // The key protocols are switched off, attributes reset, auto-wrap on.
    std::string tail = p.output().substr(p.output().rfind("[ESC]=Exit"));
    for (const char* seq : {"\x1b[>4;0m", "\x1b[<u", "\x1b[0m", "\x1b[?7h", "\x1b[0 q"})
        EXPECT_NE(tail.find(seq), std::string::npos) << "missing ESC" << (seq + 1);
    // Cleared on the alternate screen, which is then left.
    EXPECT_LT(tail.rfind("\x1b[2J"), tail.rfind("\x1b[?1049l"));
}

TEST(Exit, CtrlCIsAKeyNotAnInterrupt) {
    pty::Program p;
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    // The byte that Ctrl-C sends. A terminal in cooked mode would turn it into SIGINT and end the
    // program; here it must still be running after the wait.
    p.send("\x03");
    EXPECT_EQ(p.wait_exit(300), std::nullopt);
    EXPECT_EQ(leave(p), 0);
}

class Signal : public ::testing::TestWithParam<int> {};

TEST_P(Signal, RestoresTheTerminalAndEndsByTheSignal) {
    pty::Program p;
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
    p.signal(GetParam());
    // A death by signal is reported as 128 plus its number, so SIGTERM, 15, gives 143. A program
    // that caught the signal and then exited normally would fail here.
    EXPECT_EQ(p.wait_exit(), 128 + GetParam());
    EXPECT_TRUE(p.tty_cooked());
    EXPECT_TRUE(blank(p.screen()));
    EXPECT_TRUE(p.screen().cursor().visible);
    EXPECT_NE(p.output().find("\x1b[<u", p.output().rfind("[ESC]=Exit")), std::string::npos);
}

// sigabbrev_np gives the name without its SIG prefix, such as TERM, which is valid as a test name.
INSTANTIATE_TEST_SUITE_P(Exit, Signal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                           SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGSEGV, SIGABRT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(SmallTerminal, ShowsANoticeUntilEnlarged) {
    pty::Options o;
    o.rows = 23;
    pty::Program p(o);
    ASSERT_TRUE(p.wait_for_text("DALK needs a terminal of at least 80x24; this one is 80x23."))
        << p.screen().text();
    p.resize(25, 80);
    ASSERT_TRUE(p.wait_for_text("[ESC]=Exit")) << p.screen().text();
    EXPECT_TRUE(p.wait_until([&] { return shows(p.screen(), first_screen(false), false); }));
    EXPECT_FALSE(p.screen().contains("DALK needs"));
    p.send_key("ESC");
    EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
