#include "report/panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kit/window.h"
#include "shared/run_state.h"
#include "support/headless.h"

using namespace dalk;

namespace {
// Screen rows of the panel: window rows 15 to 18 of the form window.
std::string cell(int wrow, int col, int width) { return test::row_text(wrow + 4, col, col + width - 1); }

struct Panel : ::testing::Test {
    test::Headless h;
    Panel() {
        reset_run_state();
        kit::WOPEN(4, 0, 23, 79, 5, 31, 31);
    }
    ~Panel() override { reset_run_state(); }
};
}  // namespace

TEST(PanelCount, IsFormattedLeftAlignedInEightColumns) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {{0, "0       "},          {7, "7       "},
                 {12345, "12345   "},      {99999999, "99999999"},
                 {100000000, "10000000"},  {-5, "-5      "},
                 {2214592513, "22145925"}, {INT64_MAX, "92233720"}};
    for (const auto& c : cases) {
        char text[9];
        format_count(c.value, text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(Panel, LabelsBlankEveryCell) {
    kit::WPRINTS(16, 25, 23, "garbage");
    draw_panel_labels();
    EXPECT_EQ(cell(15, 3, 76), "Current file:" + std::string(63, ' '));
    EXPECT_EQ(cell(16, 3, 37), "Files Searched:" + std::string(22, ' '));
    EXPECT_EQ(cell(16, 40, 39), "Total Files Changed:" + std::string(19, ' '));
    EXPECT_EQ(cell(17, 3, 37), "Records Searched:" + std::string(20, ' '));
    EXPECT_EQ(cell(17, 40, 39), "Total Records Searched:" + std::string(16, ' '));
    EXPECT_EQ(cell(18, 3, 37), "Records Changed:" + std::string(21, ' '));
    EXPECT_EQ(cell(18, 40, 39), "Total Records Changed:" + std::string(17, ' '));
    EXPECT_EQ(test::attr_at(19, 3), 23);
}

// A file of 120 records with one change, then one of 5 without: the second
// file's cells show its own counts only.
TEST_F(Panel, ShowsEachFilesCountsWhole) {
    draw_panel_labels();
    count_file_searched();
    blank_file_counts();
    CNT_PRO = CNT_CHG = 0;
    std::strcpy(PATH_FILE, "DIR\\LONGNAME.TXT");
    show_current_file();
    for (int i = 0; i < 120; ++i) count_records_searched(1);
    count_record_changed();

    count_file_searched();
    blank_file_counts();
    CNT_PRO = CNT_CHG = 0;
    std::strcpy(PATH_FILE, "A.B         ");
    show_current_file();
    for (int i = 0; i < 5; ++i) count_records_searched(1);

    EXPECT_EQ(cell(15, 25, 54), "A.B" + std::string(51, ' '));
    EXPECT_EQ(cell(16, 25, 9), "2        ");
    EXPECT_EQ(cell(17, 25, 9), "5        ");
    EXPECT_EQ(cell(18, 25, 9), "         ");  // no change in this file yet
    EXPECT_EQ(cell(16, 69, 8), "1       ");
    EXPECT_EQ(cell(17, 69, 8), "125     ");
    EXPECT_EQ(cell(18, 69, 8), "1       ");
    EXPECT_STREQ(CNT_PRO_S, "5       ");
}

// A name longer than the cell is cut before the frame's rule, and a
// shorter name after it leaves nothing of it behind.
TEST_F(Panel, TheCurrentFileKeepsToItsCell) {
    kit::WVLINE(0, 79, 20, 0, 31);
    draw_panel_labels();
    std::string longer = "C:\\" + std::string(60, 'D') + "\\NOTES.TXT   ";
    std::strcpy(PATH_FILE, longer.c_str());
    show_current_file();
    EXPECT_EQ(cell(15, 25, 54), longer.substr(0, 54));
    EXPECT_EQ(test::char_at(19, 79), 0xB3);
    std::strcpy(PATH_FILE, "C:\\A.TXT       ");
    show_current_file();
    EXPECT_EQ(cell(15, 25, 54), "C:\\A.TXT" + std::string(46, ' '));
    EXPECT_EQ(test::char_at(19, 79), 0xB3);
}

// The run's files changed rises at a file's first changed record only.
TEST_F(Panel, FilesChangedRisesOncePerFile) {
    draw_panel_labels();
    EXPECT_EQ(cell(16, 69, 8), "        ");
    for (int i = 0; i < 3; ++i) count_record_changed();
    EXPECT_EQ(TOT_FIL, 1);
    EXPECT_EQ(cell(16, 69, 8), "1       ");
    EXPECT_EQ(cell(18, 25, 8), "3       ");
    EXPECT_EQ(cell(18, 69, 8), "3       ");
}

// Counts shown one after the other read exactly as their formatted text,
// across every carry and past 8 digits.
TEST_F(Panel, EveryCountShownReadsAsItsFormat) {
    for (int64_t start : {int64_t(0), int64_t(99999990), int64_t(INT32_MAX) - 10}) {
        draw_panel_labels();
        CNT_PRO = TOT_PRO = start;
        for (int i = 0; i < 1200; ++i) {
            count_records_searched(1);
            ASSERT_EQ(CNT_PRO, start + i + 1);  // the true count, never wrapped
            char text[9];
            format_count(CNT_PRO, text);
            ASSERT_EQ(cell(17, 25, 8), text) << CNT_PRO;
            ASSERT_EQ(cell(17, 69, 8), text) << TOT_PRO;
            ASSERT_STREQ(CNT_PRO_S, text);
            ASSERT_STREQ(TOT_DSP, text);
        }
    }
}
