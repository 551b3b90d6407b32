// The main loop's cycle: the work file removed before every form, the
// counters zeroed, the audit trail opened for one run, the two exits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "dialogue/main_loop.h"
#include "kit/keyboard.h"
#include "shared/run_state.h"
#include "support/headless.h"
#include "support/host_files.h"
#include "support/notices.h"
#include "support/temp_tree.h"

namespace {

using test::read_file;
using test::write_file;

bool exists(const char* name) {
    struct stat st;
    return lstat(name, &st) == 0;
}

// Parameters that pass every check: search ABC in *.TXT of the current directory.
void fill_form() {
    std::strcpy(dalk::F_SPEC[0], "*.TXT");
    std::strcpy(dalk::S_FROM, "ABC");
    std::strcpy(dalk::F_LEN_S, "3");
}

struct Loop : ::testing::Test {
    test::Headless h;
    test::RecordedNotices notices;
    test::TempTree tmp;  // the current directory
    void SetUp() override {
        dalk::reset_run_state();
        dalk::start_up();
        notices.messages.clear();  // a warning about the help file, if any
    }
};

}  // namespace

TEST_F(Loop, TheWorkFileGoesAndTheCountersAreZeroBeforeEveryForm) {
    write_file("DALK.TMP", "left over");
    dalk::CNT_FND = dalk::TOT_PRO = dalk::TOT_FIL = 9;
    h.keys.on_empty = [&] {
        EXPECT_FALSE(exists("DALK.TMP"));
        EXPECT_EQ(dalk::CNT_FND + dalk::TOT_PRO + dalk::TOT_FIL, 0);
        h.keys.on_empty = nullptr;
        h.keys.type(kit::key::ESC);
    };
    try {
        dalk::cycle();
        FAIL() << "ESC in the form must end the program";
    } catch (const test::ExitCalled& e) {
        EXPECT_EQ(e.code, 0);
    }
    // Nobody held it, so it is kept and the user told where.
    EXPECT_EQ(notices.messages, std::vector<std::string>{"Left-over work file kept in: DALK0001.SAV"});
    EXPECT_EQ(read_file("DALK0001.SAV"), "left over");
}

TEST_F(Loop, AnAuditTrailThatCannotBeOpenedSkipsTheRun) {
    fill_form();
    std::strcpy(dalk::AUDIT, "NOSUCH\\DALK.LOG");
    h.keys.type(kit::key::CTRL_ENTER);
    dalk::cycle();
    ASSERT_EQ(notices.messages.size(), 1u);
    EXPECT_EQ(notices.messages[0], "Unable to create audit: NOSUCH\\DALK.LOG");
    EXPECT_EQ(dalk::LOG_OPEN, 0);
}

TEST_F(Loop, TheAuditTrailIsCreatedForTheRunAndClosedAfterIt) {
    fill_form();
    write_file("NOTES.TXT", "no match here\n");
    h.keys.type(kit::key::CTRL_ENTER);
    dalk::cycle();
    EXPECT_TRUE(exists("DALK.LOG"));
    EXPECT_EQ(dalk::LOG, nullptr);
    EXPECT_EQ(dalk::LOG_OPEN, 0);
    ASSERT_FALSE(notices.messages.empty());
    EXPECT_EQ(notices.messages.back(), "Operation completed");
}

TEST_F(Loop, AnAuditNameOfBlanksMeansNoAuditTrail) {
    fill_form();
    std::strcpy(dalk::AUDIT, "      ");
    write_file("NOTES.TXT", "ABC\n");
    h.keys.type(kit::key::CTRL_ENTER);
    dalk::cycle();
    EXPECT_FALSE(exists("DALK.LOG"));
    EXPECT_STREQ(dalk::AUDIT, "");
}
