// Replace with line ends kept: every record goes back with the line end it
// was read with, a lone CR and a Ctrl-Z are ordinary bytes, and the audit
// trail shows the records as it always does.
#include "engine/record.h"
#include "support/engine_fixture.h"

using namespace dalk;
using namespace engine_test;

namespace {

class KeptLineEnds : public EngineTest {
protected:
    KeptLineEnds() {
        specs({"*.TXT"});
        SR = SR_REPLACE;
        // Set before each test body, so a test that wants the option off clears it there.
        KEEP_ENDS = 1;
    }
};

// With 20000 repeats, the 9 bytes of "one ABC\r\n" make 180000 bytes.
std::string lines(size_t count, const std::string& line) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += line;
    return s;
}

}  // namespace

TEST_F(KeptLineEnds, EachRecordGoesBackWithItsOwnLineEnd) {
    struct Case {
        const char* what;
        std::string before, after;
    };
    // After 7999 bytes the CR is byte 8000 and its LF byte 8001, so the record limit parts them;
    // in the long line the extra "a" is byte 8000 and ABC starts just past it.
    const std::string a7999(7999, 'a');
    // The literals are split after \x1a because A, B and C would be read as more hex digits. The
    // NUL case passes its length, 9, or the string would end at the NUL; there only the ABC before
    // the NUL is replaced.
    const Case cases[] = {
        {"LF, CR-LF and none", "ABC\nx\r\nABC\r\nlast ABC", "XYZ\nx\r\nXYZ\r\nlast XYZ"},
        {"a lone CR is a byte", "a\rABC\nb\r\rABC\r\n", "a\rXYZ\nb\r\rXYZ\r\n"},
        {"a Ctrl-Z is a byte", "ABC\x1a" "ABC\nABC", "XYZ\x1a" "XYZ\nXYZ"},
        {"a CR-LF line split at the record limit", a7999 + "\r\nABC\r\n", a7999 + "\r\nXYZ\r\n"},
        {"a long CR-LF line", a7999 + "aABC\r\nABC", a7999 + "aXYZ\r\nXYZ"},
        {"a NUL in the record", std::string("ABC\0ABC\r\n", 9), std::string("XYZ\0ABC\r\n", 9)},
        {"many lines across the stream's buffers", lines(20000, "one ABC\r\n") + lines(20000, "two ABC\n"),
         lines(20000, "one XYZ\r\n") + lines(20000, "two XYZ\n")},
        {"buffers of lines before the first occurrence", lines(20000, "plain\r\n") + "a\rb\nABC\r\n",
         lines(20000, "plain\r\n") + "a\rb\nXYZ\r\n"},
    };
    for (const Case& c : cases) {
        write_file("A.TXT", c.before);
        run();
        EXPECT_EQ(read_file("A.TXT"), c.after) << c.what;
        EXPECT_TRUE(messages().size() == 1 && messages()[0] == "Operation completed") << c.what;
        // Messages pile up across runs, and the check above wants exactly one.
        messages().clear();
    }
}

TEST_F(KeptLineEnds, TheAuditTrailShowsTheRecordsWithoutTheirCr) {
    write_file("A.TXT", "one ABC\r\n");
    std::strcpy(PATH, "");
    run();
    std::string audit = log();
    EXPECT_NE(audit.find("From: one ABC\r\n"), std::string::npos) << audit;
    EXPECT_NE(audit.find("  To: one XYZ\r\n"), std::string::npos) << audit;
    // Two CRs in a row would mean the record's own CR was written before the trail's line end.
    EXPECT_EQ(audit.find("\r\r"), std::string::npos);
}

TEST_F(KeptLineEnds, WithoutTheOptionLinesComeBackAsDosText) {
    KEEP_ENDS = 0;
    write_file("A.TXT", "ABC\nx\r\nbABC\x1a\x1a");
    // The lone CR and the text after Ctrl-Z leave this file untouched, though it holds ABC.
    write_file("B.TXT", "ABC\nx\r\nb\rABC\x1a lost");  // the text rules would cut it
    run();
    EXPECT_EQ(read_file("A.TXT"), "XYZ\r\nx\r\nbXYZ");
    EXPECT_EQ(read_file("B.TXT"), "ABC\nx\r\nb\rABC\x1a lost");
}
