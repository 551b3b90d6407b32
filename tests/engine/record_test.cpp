#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

#include "engine/record.h"
#include "report/panel.h"
#include "support/engine_fixture.h"

using namespace dalk;
using namespace engine_test;

namespace {
const std::string RULE(80, '-');

std::string header(const std::string& path, const std::string& specs, const char* action,
                   const char* detail) {
    return crlf("\n\n" + RULE + "\n\n" + "         Quorvel Consulting Services\n" +
                " Search and Replace Utility  v1.1\n\n" + RULE + "\n\n" + " Input parameters:\n" +
                "     Path For Files:           " + path + "\n" +
                "     Include Sub-directories:  N\n" +
                "     File Specs:               " + specs + "\n" +
                "     Search String:            <ABC>\n" + "     Search String Length:     3\n" +
                "     New    String:            <XYZ>\n" + "     New    String Length:     3\n" +
                "     Action:                   " + action + "\n" +
                "     Audit Trail File Name:    DALK.LOG, " + detail + "\n" +
                "     Is CaSe SiGnIfIcAnT?:     Y\n\n");
}

std::string notes() {
    std::string text;
    for (int i = 1; i <= 11; ++i) text += "Line " + std::to_string(i) + "\n";
    return text + "Line ABC and ABC\n";
}

class Record : public EngineTest {
protected:
    Record() { specs({"*.TXT"}); }
};

class WorkedExample : public Record {
protected:
    WorkedExample() {
        fs::create_directory("DOCS");
        write_file("DOCS/NOTES.TXT", notes());
        std::strcpy(PATH, "DOCS");
        std::strcpy(SUBS, "N");
    }
};
}  // namespace

TEST_F(WorkedExample, ReplaceInDetail) {
    SR = SR_REPLACE;
    run();
    EXPECT_EQ(log(), header("DOCS", "*.TXT    ", sr_text[1], "In Detail ") +
                         crlf("\nDOCS\\NOTES.TXT   \n"
                              "     [12      ] From: Line ABC and ABC\n"
                              "                  To: Line XYZ and XYZ\n"));
    std::string changed = notes();
    changed.replace(changed.find("ABC and ABC"), 11, "XYZ and XYZ");
    EXPECT_EQ(read_file("DOCS/NOTES.TXT"), crlf(changed));
    EXPECT_FALSE(fs::exists("DALK.TMP"));
}

TEST_F(WorkedExample, SimulateAndSearchInDetail) {
    SR = SR_SIMULATE;
    run();
    SR = SR_SEARCH;
    run();
    EXPECT_EQ(log(), header("DOCS", "*.TXT    ", sr_text[2], "In Detail ") +
                         crlf("\nDOCS\\NOTES.TXT   \n"
                              "     [12      ] From: Line ABC and ABC\n"
                              "                  To: Line XYZ and XYZ\n") +
                         header("DOCS", "*.TXT    ", sr_text[0], "In Detail ") +
                         crlf("\nDOCS\\NOTES.TXT   \n"
                              "     [12      ] Line ABC and ABC\n"));
    EXPECT_EQ(read_file("DOCS/NOTES.TXT"), notes());
}

TEST_F(WorkedExample, InSummary) {
    write_file("DOCS/OTHER.TXT", "ABC\n");
    write_file("DOCS/QUIET.TXT", "nothing\n");
    SUMMARY = SUMMARY_NAMES;
    SR = SR_REPLACE;
    run();
    EXPECT_EQ(log(), header("DOCS", "*.TXT    ", sr_text[1], "In Summary") +
                         crlf("\nDOCS\\NOTES.TXT   \nDOCS\\OTHER.TXT   "));
    EXPECT_EQ(TOT_FIL, 2);
    EXPECT_EQ(CNT_FND, 3);
}

TEST_F(Record, NoOccurrenceWritesTheHeaderAlone) {
    write_file("A.TXT", "nothing\n");
    std::strcpy(SUBS, "N");
    specs({"*.BAT", "", "*.TXT"});
    run();
    EXPECT_EQ(log(), header("", "*.BAT    *.TXT", sr_text[0], "In Detail "));
}

TEST_F(Record, NoAuditTrailWritesNothing) {
    AUDIT[0] = '\0';
    write_file("A.TXT", "ABC\n");
    run();
    EXPECT_FALSE(fs::exists("DALK.LOG"));
    EXPECT_EQ(TOT_CHG, 1);
}

// Replace mode on files of every shape: what comes back, and the counts. A
// file that the text rules would cut (a CR without LF, bytes after its
// first Ctrl-Z) comes back as it was, found wherever it lies.
TEST_F(Record, ReplaceRewritesWholeRecords) {
    const std::string long_line = std::string(9000, 'x') + "ABC" + std::string(11000, 'y') + "\n";
    std::string lf_lines;
    for (int i = 0; i < 7000; ++i) lf_lines += "line " + std::to_string(i % 10) + "\n";  // 49,000 bytes
    lf_lines += std::string(30000, 'z') + "\n";
    std::string crlf_lines;  // several buffers of CR-LF lines before the first occurrence
    for (int i = 0; i < 10000; ++i) crlf_lines += "line " + std::to_string(i) + "\r\n";
    const struct {
        const char* name;
        std::string before, after;
        int records;
    } files[] = {
        {"EMPTY.TXT", "", "", 0},
        {"NOLF.TXT", "one\nlast ABC", "one\r\nlast XYZ", 2},
        {"LF.TXT", "a\nABC\nb\n", "a\r\nXYZ\r\nb\r\n", 3},
        {"CRLF.TXT", "a\r\nABC\r\n", "a\r\nXYZ\r\n", 2},
        {"LONG.TXT", long_line,
         crlf(std::string(9000, 'x') + "XYZ" + std::string(11000, 'y') + "\n"), 3},
        {"NUL.TXT", std::string("ab\0cd ABC\nABC\0ABC\n", 18),
         std::string("ab\0cd ABC\r\nXYZ\0ABC\r\n", 20), 2},
        {"CTRLZ.TXT", "ABC\n\x1a", "XYZ\r\n", 1},
        {"PADDED.TXT", "ABC\r\n\x1a\x1a\x1a\x1a", "XYZ\r\n", 1},
        {"AFTERZ.TXT", "ABC\n\x1a" "after", "ABC\n\x1a" "after", 1},
        // A first buffer without CR or Ctrl-Z, later ones with them.
        {"MIXED.TXT", lf_lines + "ABC\r\nx\r\ny ABC\r\n\x1a",
         crlf(lf_lines) + "XYZ\r\nx\r\ny XYZ\r\n", 7007},  // the 30,001 characters: 4 records
        {"MIXCUT.TXT", lf_lines + "ABC\r\nx\ry ABC\r\n\x1a" "tail\n", lf_lines + "ABC\r\nx\ry ABC\r\n\x1a" "tail\n",
         7006},
        {"LATE.TXT", crlf_lines + "ABC\n", [&] {
             std::string t = crlf_lines;
             std::erase(t, '\r');
             return crlf(t + "XYZ\n");
         }(), 10001},
        {"LATECUT.TXT", crlf_lines + "lone\rCR\n" + "ABC\n", crlf_lines + "lone\rCR\n" + "ABC\n", 10002},
    };
    SR = SR_REPLACE;
    for (const auto& f : files) write_file(f.name, f.before);
    run();
    int records = 0;
    for (const auto& f : files) {
        EXPECT_EQ(read_file(f.name), f.after) << f.name;
        records += f.records;
    }
    EXPECT_EQ(TOT_PRO, records);
    EXPECT_EQ(CNT_FND, 13);
    EXPECT_EQ(TOT_FIL, 9);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "File has bytes after a Ctrl-Z and cannot be rewritten: AFTERZ.TXT  ",
                              "File has a CR without LF and cannot be rewritten: LATECUT.TXT ",
                              "File has a CR without LF and cannot be rewritten: MIXCUT.TXT  ",
                              "Operation completed"}));
}

// A file without an occurrence costs no work file: one that could not be
// made stops no run that changes nothing.
TEST_F(Record, AFileWithoutAnOccurrenceMakesNoWorkFile) {
    write_file("A.TXT", "nothing to change\r\nhere\n");
    fs::create_directory("DALK.TMP");
    SR = SR_REPLACE;
    EXPECT_EQ(run_to_exit(), -1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
    EXPECT_EQ(read_file("A.TXT"), "nothing to change\r\nhere\n");
    EXPECT_EQ(TOT_PRO, 2);
}

// A CR-LF file of several buffers, every line with an occurrence, so that
// the lines read in place, the lines copied where a buffer ends, and the
// first record all reach the audit trail exactly as read.
TEST_F(Record, EveryRecordIsLoggedAsRead) {
    std::string bytes, expected;
    for (int i = 1; bytes.size() < 200000; ++i) {
        const std::string dots(size_t(i % 97), '.'), n = std::to_string(i);
        bytes += dots + "ABC " + n + "\r\n";
        char number[12];
        std::snprintf(number, sizeof number, "%-8d", i);
        expected += std::string("     [") + number + "] From: " + dots + "ABC " + n + "\n" +
                    "                  To: " + dots + "XYZ " + n + "\n";
    }
    write_file("A.TXT", bytes);
    SR = SR_SIMULATE;
    run();
    const std::string trail = log();
    const std::string first = crlf("\nA.TXT       \n");
    ASSERT_NE(trail.find(first), std::string::npos);
    EXPECT_TRUE(trail.substr(trail.find(first) + first.size()) == crlf(expected));
    EXPECT_EQ(read_file("A.TXT"), bytes);
}

// One record grown far past the record buffer: replaced whole, in the file
// and in the audit trail's "To:" line.
TEST_F(Record, AGrownRecordComesBackWhole) {
    strings("a", std::string(50, 'Z'));
    write_file("A.TXT", std::string(7998, 'a') + "\n");
    SR = SR_REPLACE;
    run();
    const std::string grown = std::string(7998 * 50, 'Z') + "\n";
    EXPECT_EQ(read_file("A.TXT"), crlf(grown));
    EXPECT_NE(log().find("To: " + crlf(grown)), std::string::npos);
}

TEST_F(Record, TheBinaryTestLooksAtTheFirstRecordOnly) {
    const struct {
        const char* name;
        std::string text;
        bool refused;
    } files[] = {
        {"BEL1.TXT", "ABC \x07\n", true},
        {"BEL2.TXT", "first\nABC \x07\n", false},
        {"SOH.TXT", "ABC \x01\n", true},  // the lowest byte refused
        {"BS.TXT", "ABC \x08\n", true},   // the highest
        {"TAB.TXT", "ABC\t\n", false},
        {"VT.TXT", "ABC \x0b\n", false},
        {"ESC.TXT", "ABC \x1b\n", false},
        {"FF.TXT", "ABC \x0c\n", false},
        {"AFTERNUL.TXT", std::string("ABC\0\x07\n", 6), false},
        // Wherever the byte stands in the first record, and only there.
        {"AT15.TXT", "ABC" + std::string(12, 'x') + "\x07\n", true},
        {"AT16.TXT", "ABC" + std::string(13, 'x') + "\x07\n", true},
        {"AT7998.TXT", "ABC" + std::string(7995, 'x') + "\x02\n", true},
        {"AT7999.TXT", "ABC" + std::string(7996, 'x') + "\x02\n", false},  // the second record
        {"LF15.TXT", "ABC" + std::string(12, 'x') + "\n\x07\n", false},
    };
    size_t refused = 0;
    for (const auto& f : files) {
        write_file(f.name, f.text);
        refused += f.refused;
    }
    SUMMARY = SUMMARY_NAMES;
    run();
    std::string trail = log();
    size_t refusals = 0;
    for (const auto& m : messages()) refusals += m == "File appears to be binary and cannot be processed";
    EXPECT_EQ(refusals, refused);
    for (const auto& f : files)
        EXPECT_EQ(trail.find(f.name) == std::string::npos, f.refused) << f.name;
    EXPECT_EQ(CNT_FND, int32_t(std::size(files)));
    EXPECT_EQ(TOT_FIL, int32_t(std::size(files) - refused));
}

// ESC between records of a file in Replace mode: the file stays as it was,
// the lines already logged stay, the run ends.
TEST_F(Record, EscInsideAFileLeavesItUntouched) {
    const std::string text = "ABC 1\nABC 2\nABC 3\nABC 4\n";
    write_file("A.TXT", text);
    write_file("B.TXT", "ABC\n");
    SR = SR_REPLACE;
    EscWhen esc([] { return CNT_PRO == 2; });  // before the third record
    kit::set_key_source(&esc);
    run();
    EXPECT_EQ(read_file("A.TXT"), text);
    EXPECT_EQ(read_file("B.TXT"), "ABC\n");
    EXPECT_EQ(CNT_CHG, 2);
    EXPECT_EQ(CNT_FND, 1);
    EXPECT_NE(log().find("[2       ] From: ABC 2"), std::string::npos);
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
}

// Lines without an occurrence are counted a span at a time, but a span
// ends with the stream's buffer: ESC still stops a long file part-way, and
// every count shown is exact.
TEST_F(Record, EscStopsALongFileOfSpans) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "a line of text without it " + std::to_string(i) + "\n";
    text += "ABC\n";
    write_file("A.TXT", text);
    SR = SR_REPLACE;
    EscWhen esc([] { return CNT_PRO > 1000; });
    kit::set_key_source(&esc);
    run();
    EXPECT_GT(CNT_PRO, 1000);
    EXPECT_LT(CNT_PRO, 200000);
    EXPECT_EQ(TOT_PRO, CNT_PRO);
    char shown[9];
    format_count(CNT_PRO, shown);
    EXPECT_EQ(test::row_text(21, 25, 32), std::string(shown, 8));  // the panel's records searched
    EXPECT_EQ(read_file("A.TXT"), text);
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
}

TEST_F(Record, OnlyReplaceChangesFilesAndOnlyThoseWithAnOccurrence) {
    write_file("HIT.TXT", "ABC\n");
    write_file("MISS.TXT", "nothing\n");
    struct utimbuf old = {1000000000, 1000000000};
    for (const char* f : {"HIT.TXT", "MISS.TXT"}) utime(f, &old);
    struct stat before;
    stat("HIT.TXT", &before);
    for (int16_t action : {SR_SEARCH, SR_SIMULATE, SR_REPLACE}) {
        SR = action;
        run();
    }
    struct stat hit, miss;
    stat("HIT.TXT", &hit);
    stat("MISS.TXT", &miss);
    EXPECT_EQ(read_file("HIT.TXT"), "XYZ\r\n");
    EXPECT_EQ(hit.st_ino, before.st_ino);  // rewritten in place
    EXPECT_EQ(read_file("MISS.TXT"), "nothing\n");
    EXPECT_EQ(miss.st_mtime, 1000000000);
    EXPECT_EQ(TOT_CHG, 1);  // in every action alike
}

TEST_F(Record, SearchAndSimulateWriteNoFile) {
    write_file("A.TXT", "ABC\nabc\n");
    for (int16_t action : {SR_SEARCH, SR_SIMULATE}) {
        SR = action;
        std::strcpy(CSE, "N");
        run();
        EXPECT_EQ(TOT_CHG, 2);
        EXPECT_EQ(read_file("A.TXT"), "ABC\nabc\n");
        EXPECT_FALSE(fs::exists("DALK.TMP"));
    }
}

TEST_F(Record, ThePanelAfterARun) {
    std::string many;
    for (int i = 0; i < 120; ++i) many += i == 3 ? "ABC\n" : "line\n";
    write_file("A.TXT", many);
    write_file("B.TXT", "1\n2\n3\n4\n5\n");
    run();
    auto cell = [](int wrow, int col, int width) { return test::row_text(wrow + 4, col, col + width - 1); };
    EXPECT_EQ(cell(15, 25, 14), "B.TXT         ");
    EXPECT_EQ(cell(16, 25, 8), "2       ");
    EXPECT_EQ(cell(17, 25, 8), "5       ");
    EXPECT_EQ(cell(18, 25, 8), "        ");
    EXPECT_EQ(cell(16, 69, 8), "1       ");
    EXPECT_EQ(cell(17, 69, 8), "125     ");
    EXPECT_EQ(cell(18, 69, 8), "1       ");
}

// A NUL ends the record's text for the search and the audit trail; the
// bytes after it still reach the rewritten file.
TEST_F(Record, ANulEndsTheTextButNoByteIsLost) {
    write_file("A.TXT", std::string("x ABC\0ABC\n", 10));
    write_file("B.TXT", std::string("ab\0ABC\n", 7));
    SR = SR_REPLACE;
    run();
    EXPECT_EQ(read_file("A.TXT"), std::string("x XYZ\0ABC\r\n", 11));
    EXPECT_EQ(read_file("B.TXT"), std::string("ab\0ABC\n", 7));  // no occurrence before the NUL
    EXPECT_NE(log().find("     [1       ] From: x ABC                  To: x XYZ"), std::string::npos);
    EXPECT_EQ(TOT_FIL, 1);
}

// Reading this process's memory file at its start fails (EIO): a read
// error, which must not pass for the end of the file. The file is bound
// into the tree (the walk passes over /proc itself).
TEST_F(Record, AReadErrorIsNotTakenForTheEnd) {
    write_file("MEM", "");
    const std::string mem = "/proc/" + std::to_string(getpid()) + "/mem";
    if (mount(mem.c_str(), "MEM", nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "cannot bind a file here";
    std::strcpy(SUBS, "N");
    specs({"MEM"});
    SR = SR_REPLACE;
    int code = run_to_exit();
    umount2("MEM", MNT_DETACH);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to read: MEM         "});
    EXPECT_EQ(CNT_FND, 1);
}

// A file with two names in the tree is changed once: under the name met
// first; the later name is passed over, neither counted nor opened, and the
// audit trail says so under it. Search reads every name as before.
TEST_F(Record, AFileWithTwoNamesIsChangedOnce) {
    struct Case {
        int16_t action, summary;
        const char* content;  // A.TXT afterwards
        const char* audit;    // the block after its header
    };
    const Case cases[] = {
        {SR_REPLACE, SUMMARY_DETAIL, "ABCABC\r\n",
         "\r\nA.TXT       \r\n     [1       ] From: ABC\r\n                  To: ABCABC\r\n"
         "\r\nB.TXT        (the same file as A.TXT: passed over)\r\n"},
        {SR_SIMULATE, SUMMARY_NAMES, "ABC\n", "\r\nA.TXT       \r\nB.TXT        (the same file as A.TXT: passed over)"},
        {SR_SEARCH, SUMMARY_NAMES, "ABC\n", "\r\nA.TXT       \r\nB.TXT       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        fs::remove("A.TXT");
        fs::remove("B.TXT");
        fs::remove("DALK.LOG");
        write_file("A.TXT", "ABC\n");
        fs::create_hard_link("A.TXT", "B.TXT");
        strings("ABC", "ABCABC");
        SR = c.action;
        SUMMARY = c.summary;
        run();
        EXPECT_EQ(read_file("B.TXT"), c.content);
        const std::string text = log();
        const size_t header_end = text.find("SiGnIfIcAnT?:     Y\r\n\r\n");
        ASSERT_NE(header_end, std::string::npos);
        EXPECT_EQ(text.substr(header_end + 23), c.audit);
        EXPECT_EQ(CNT_FND, c.action == SR_SEARCH ? 2 : 1);
    }
}
