#include "term/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kit::KeyCode;
namespace key = kit::key;
using term::KeyDecoder;

namespace {

constexpr int64_t LATER = 10000;  // long after every delay

// The keys that the bytes give when they arrive together and nothing follows.
std::vector<KeyCode> decode(const std::string& bytes, uint8_t erase = 0x7F) {
    KeyDecoder d(erase);
    d.feed(bytes.data(), bytes.size(), 0);
    std::vector<KeyCode> keys;
    while (KeyCode k = d.next(0)) keys.push_back(k);
    while (KeyCode k = d.next(LATER)) keys.push_back(k);
    return keys;
}

struct Case {
    const char* bytes;
    std::vector<KeyCode> keys;
};

std::string shown(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) {
        if (c == 0x1B) s += "ESC ";
        else if (c < 0x20 || c >= 0x7F) s += "\\x" + std::to_string(c) + " ";
        else s += static_cast<char>(c);
    }
    return s;
}

void check(const std::vector<Case>& cases, uint8_t erase = 0x7F) {
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes, erase), c.keys) << shown(c.bytes);
}

TEST(KeyDecoder, PlainBytes) {
    check({
        {"a", {0x1E61}}, {"A", {0x1E41}}, {"z", {0x2C7A}}, {"5", {0x0635}}, {" ", {0x3920}},
        {".", {key::DOT}}, {"~", {0x297E}}, {"\\", {0x2B5C}},
        {"\r", {key::ENTER}}, {"\n", {key::CTRL_ENTER}}, {"\t", {key::TAB}},
        {"\x7f", {key::BACKSPACE}}, {"\x08", {key::CTRL_BACKSPACE}},
        {"\x03", {0x2E03}},  // Ctrl-C: an ordinary key
        {"\x14", {key::CTRL_T}}, {"\x15", {key::CTRL_U}}, {"\x19", {key::CTRL_Y}},
        {"\x12", {key::CTRL_R}},
        {"ab\r", {0x1E61, 0x3062, key::ENTER}},
        // UTF-8: characters of code page 437 give their byte, others nothing.
        {"\xc3\xa9", {0x0082}}, {"\xe2\x82\xac", {}}, {"\xff", {}},
    });
}

TEST(KeyDecoder, EraseCharacterDecidesBackspace) {
    check({{"\x08", {key::BACKSPACE}}, {"\x7f", {key::CTRL_BACKSPACE}}}, 0x08);
}

TEST(KeyDecoder, Xterm) {
    check({
        {"\x1b[A", {key::UP}}, {"\x1b[B", {key::DOWN}}, {"\x1b[C", {key::RIGHT}},
        {"\x1b[D", {key::LEFT}}, {"\x1bOA", {key::UP}}, {"\x1bOD", {key::LEFT}},
        {"\x1b[H", {key::HOME}}, {"\x1b[F", {key::END}}, {"\x1bOH", {key::HOME}},
        {"\x1bOF", {key::END}}, {"\x1b[5~", {key::PGUP}}, {"\x1b[6~", {key::PGDN}},
        {"\x1b[2~", {key::INS}}, {"\x1b[3~", {key::DEL}}, {"\x1b[Z", {key::SHIFT_TAB}},
        {"\x1bOP", {key::F1}}, {"\x1b[15~", {0x3F00}}, {"\x1b[24~", {0x8600}},
        {"\x1b[1;5D", {key::CTRL_LEFT}}, {"\x1b[1;5C", {key::CTRL_RIGHT}},
        {"\x1b[1;5H", {key::CTRL_HOME}}, {"\x1b[1;5F", {key::CTRL_END}},
        {"\x1b[1;2A", {key::UP}},      // Shift adds nothing to the arrows
        {"\x1b[1;3D", {0x9B00}},       // Alt-Left
        {"\x1b[1;6D", {key::CTRL_LEFT}},  // Ctrl-Shift-Left
        {"\x1b[3;5~", {0x9300}},       // Ctrl-Del
        {"\x1b[1;2P", {0x5400}},       // Shift-F1 is not F1
        {"\x1bOn", {key::KEYPAD_DOT}}, {"\x1bOp", {0x5230}}, {"\x1bOM", {key::ENTER}},
        {"\x1bx", {0x2D00}},           // Alt-x
        {"\x1b\r", {0x1C00}},          // Alt-Enter
    });
}

TEST(KeyDecoder, Rxvt) {
    check({
        {"\x1bOd", {key::CTRL_LEFT}}, {"\x1bOc", {key::CTRL_RIGHT}}, {"\x1bOa", {0x8D00}},
        {"\x1b[7^", {key::CTRL_HOME}}, {"\x1b[8^", {key::CTRL_END}},
        {"\x1b[7~", {key::HOME}}, {"\x1b[8~", {key::END}}, {"\x1b[11~", {key::F1}},
        {"\x1b[11^", {0x5E00}}, {"\x1b[3^", {0x9300}}, {"\x1b[2$", {key::INS}},
        {"\x1b[a", {key::UP}}, {"\x1b[d", {key::LEFT}}, {"\x1b[Z", {key::SHIFT_TAB}},
    });
}

TEST(KeyDecoder, LinuxConsole) {
    check({
        {"\x1b[[A", {key::F1}}, {"\x1b[[E", {0x3F00}}, {"\x1b[1~", {key::HOME}},
        {"\x1b[4~", {key::END}}, {"\x1b\t", {key::SHIFT_TAB}}, {"\x1b[G", {}},
        {"\x1b[[Zq", {0x1071}},  // not an F-key: dropped whole, the next key kept
    });
}

TEST(KeyDecoder, CsiUAndModifyOtherKeys) {
    check({
        {"\x1b[13;5u", {key::CTRL_ENTER}}, {"\x1b[27;5;13~", {key::CTRL_ENTER}},
        {"\x1b[13;2u", {key::ENTER}}, {"\x1b[127;5u", {key::CTRL_BACKSPACE}},
        {"\x1b[27;5;127~", {key::CTRL_BACKSPACE}}, {"\x1b[9;5u", {0x9400}},
        {"\x1b[9;2u", {key::SHIFT_TAB}}, {"\x1b[27u", {key::ESC}},
        // kitty's "disambiguate": Ctrl and Alt with a letter, keypad keys.
        {"\x1b[116;5u", {key::CTRL_T}}, {"\x1b[106;5u", {key::CTRL_ENTER}},
        {"\x1b[99;5u", {0x2E03}}, {"\x1b[97;3u", {0x1E00}}, {"\x1b[50;5u", {0x0300}},
        {"\x1b[27;5;116~", {key::CTRL_T}},
        {"\x1b[57409u", {key::KEYPAD_DOT}}, {"\x1b[57400u", {0x4F31}},
        {"\x1b[57414u", {key::ENTER}}, {"\x1b[57414;5u", {key::CTRL_ENTER}},
        {"\x1b[57417u", {key::LEFT}}, {"\x1b[57417;5u", {key::CTRL_LEFT}},
        {"\x1b[57426u", {key::DEL}}, {"\x1b[1;5P", {0x5E00}}, {"\x1b[P", {key::F1}},
        {"\x1b[13~", {0x3D00}},  // kitty's F3
        {"\x1b[116;5:1u", {key::CTRL_T}},  // a sub-parameter (the event type) is ignored
    });
}

TEST(KeyDecoder, Tmux) {
    // tmux's own forms, and with extended-keys on.
    check({
        {"\x1bOP", {key::F1}}, {"\x1b[1;5D", {key::CTRL_LEFT}}, {"\x1b[Z", {key::SHIFT_TAB}},
        {"\x1b[13;5u", {key::CTRL_ENTER}}, {"\x1b[127;5u", {key::CTRL_BACKSPACE}},
        {"\x1b[9;5u", {0x9400}}, {"\x1b[3~", {key::DEL}}, {"\x1b[1~", {key::HOME}},
    });
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
    check({
        {"a\x1b[?1;2cb", {0x1E61, 0x3062}},   // an answer to a query
        {"\x1b[200~x\x1b[201~", {0x2D78}},     // bracketed paste marks
        {"\x1b[99~", {}}, {"\x1b[1;5X", {}}, {"\x1b[>1;2;3c", {}}, {"\x1b[57358u", {}},
        {"\x1b[12;3;4;5;6;7q", {}}, {"\x1bO5", {}},
        {"\x1b[1;\x03", {0x2E03}},  // cut short by a control byte: that byte counts
        {"\x1b[1;5", {}},           // never finished
    });
}

TEST(KeyDecoder, PrefixGivesTheCtrlVersion) {
    check({
        {"\x01\r", {key::CTRL_ENTER}}, {"\x01\x7f", {key::CTRL_BACKSPACE}},
        {"\x01\x1b[D", {key::CTRL_LEFT}}, {"\x01\x1b[C", {key::CTRL_RIGHT}},
        {"\x01\x1b[H", {key::CTRL_HOME}}, {"\x01\x1b[F", {key::CTRL_END}},
        {"\x01\x1bOH", {key::CTRL_HOME}}, {"\x01\x01", {0x1E01}},
        {"\x01\x1b[A", {key::UP}}, {"\x01x", {0x2D78}}, {"\x01", {}},
        {"\x1b[97;5u\r", {key::CTRL_ENTER}},  // Ctrl-A as kitty sends it
        {"\x01\x01\r", {0x1E01, key::ENTER}},
    });
}

TEST(KeyDecoder, LoneEscAfterItsDelay) {
    KeyDecoder d;
    d.feed("\x1b", 1, 1000);
    EXPECT_EQ(d.next(1000), 0);
    EXPECT_EQ(d.wait_ms(1000), KeyDecoder::ESC_DELAY_MS);
    EXPECT_EQ(d.next(1000 + KeyDecoder::ESC_DELAY_MS - 1), 0);
    EXPECT_EQ(d.wait_ms(1000 + KeyDecoder::ESC_DELAY_MS - 1), 1);
    EXPECT_EQ(d.next(1000 + KeyDecoder::ESC_DELAY_MS), key::ESC);
    EXPECT_EQ(d.wait_ms(2000), -1);
    // A key after the ESC is a key of its own.
    d.feed("x", 1, 2000);
    EXPECT_EQ(d.next(2000), 0x2D78);
}

TEST(KeyDecoder, EscFollowedQuicklyBySequence) {
    // ESC, then an arrow within the delay: one ESC and one arrow.
    EXPECT_EQ(decode("\x1b\x1b[A"), (std::vector<KeyCode>{key::ESC, key::UP}));
    EXPECT_EQ(decode("\x1b\x1bOP"), (std::vector<KeyCode>{key::ESC, key::F1}));
    EXPECT_EQ(decode("\x1b\x1b"), (std::vector<KeyCode>{key::ESC, key::ESC}));
    // The sequence arriving in pieces within the delay is one key.
    KeyDecoder d;
    d.feed("\x1b", 1, 0);
    EXPECT_EQ(d.next(10), 0);
    d.feed("[1;", 3, 10);
    EXPECT_EQ(d.next(30), 0);
    d.feed("5D", 2, 30);
    EXPECT_EQ(d.next(30), key::CTRL_LEFT);
    EXPECT_EQ(d.next(LATER), 0);
}

TEST(KeyDecoder, UnfinishedSequenceTimesOutWithoutLeaking) {
    KeyDecoder d;
    d.feed("\x1b[1;5", 5, 0);
    EXPECT_EQ(d.next(KeyDecoder::ESC_DELAY_MS), 0);  // a sequence waits longer than ESC
    EXPECT_GT(d.wait_ms(KeyDecoder::ESC_DELAY_MS), 0);
    EXPECT_EQ(d.next(KeyDecoder::SEQUENCE_DELAY_MS), 0);
    EXPECT_EQ(d.wait_ms(KeyDecoder::SEQUENCE_DELAY_MS), -1);
    d.feed("D", 1, 300);
    EXPECT_EQ(d.next(300), 0x2044);  // the late final byte is only a D
}

// The keys of bytes fed one at a time, all at one moment.
std::vector<KeyCode> decode_bytewise(const std::string& bytes) {
    KeyDecoder d;
    std::vector<KeyCode> keys;
    for (char c : bytes) {
        d.feed(&c, 1, 0);
        while (KeyCode k = d.next(0)) keys.push_back(k);
    }
    while (KeyCode k = d.next(LATER)) keys.push_back(k);
    return keys;
}

// Found by fuzzing: an over-long sequence gave Up when it came in one read
// but its last bytes as characters when it came in pieces. Now a sequence
// without its final byte in its first 64 bytes is cut there, either way.
TEST(KeyDecoder, OverLongSequenceReadsTheSameWholeOrInPieces) {
    const std::string csi = "\x1b[", ss3 = "\x1bO";
    struct Long {
        std::string bytes;
        std::vector<KeyCode> keys;
    };
    const Long cases[] = {
        {csi + std::string(61, '7') + "A", {key::UP}},  // the final byte is the 64th
        {csi + std::string(62, '7') + "A", {0x1E41}},   // cut after 64 bytes, then "A"
        {csi + std::string(65, '7') + "A", {0x0837, 0x0837, 0x0837, 0x1E41}},
        {ss3 + std::string(62, '7') + "a", {0x1E61}},
    };
    for (const Long& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.keys) << shown(c.bytes);
        EXPECT_EQ(decode_bytewise(c.bytes), c.keys) << shown(c.bytes);
    }
}

TEST(KeyDecoder, Utf8InPieces) {
    KeyDecoder d;
    d.feed("\xc3", 1, 0);
    EXPECT_EQ(d.next(0), 0);
    d.feed("\xa9", 1, 5);
    EXPECT_EQ(d.next(5), 0x0082);
}

TEST(KeyDecoder, ClearDropsHeldBytesAndPrefix) {
    KeyDecoder d;
    d.feed("\x1b[1;", 4, 0);
    d.clear();
    d.feed("\x01", 1, 0);
    EXPECT_EQ(d.next(0), 0);
    d.clear();
    d.feed("5D\r", 3, 0);
    EXPECT_EQ(d.next(0), 0x0635);
    EXPECT_EQ(d.next(0), 0x2044);
    EXPECT_EQ(d.next(0), key::ENTER);
}

}  // namespace
