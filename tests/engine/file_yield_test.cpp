// A file's yield recorded and replayed into the run's reports gives the
// same audit trail, files, counts and messages as record processing telling
// the reports directly.
#include "support/file_yield.h"

#include "engine/file_reports.h"
#include "engine/linked_files.h"
#include "engine/record.h"
#include "engine/run_end.h"
#include "engine/run_records.h"
#include "engine/work_file.h"
#include "report/audit.h"
#include "report/panel.h"
#include "support/engine_fixture.h"

using namespace dalk;
using namespace engine_test;

namespace {
// Files of every kind that record processing tells apart.
const std::map<std::string, std::string>& tree() {
    static const std::map<std::string, std::string> files = [] {
        std::string big;  // several of the stream's buffers, spans between the changes
        for (int i = 0; i < 6000; ++i) big += i % 7 ? "a line without it\n" : "ABC and abc, ABC\n";
        return std::map<std::string, std::string>{
            {"A.TXT", "nothing here\nnor here\n"},
            {"B.TXT", big},
            {"C.TXT", std::string("\x01\x02 ABC\n", 7)},
            {"D.TXT", "ABC\rlone\nABC\n"},
            {"E.TXT", "ABC\n\x1a after\n"},
            {"F.TXT", std::string("xx\0ABC ABC\nABC\n", 15)},
            {"G.TXT", "abc\r\nABC\r\nlast ABC"},
        };
    }();
    return files;
}

struct Outcome {
    std::string trail;
    std::map<std::string, std::string> files;
    std::vector<std::string> messages;
    std::vector<int64_t> counts;
};

class Yield : public EngineTest {
protected:
    // The files of the current directory, as the walk would take them at
    // one level, told to the run's reports directly or through a recorded
    // yield; the run's start and end as the walk makes them.
    Outcome run_files(bool replayed) {
        for (const auto& [name, text] : tree()) write_file(name, text);
        fs::remove("DALK.LOG");
        messages().clear();
        CNT_FND = CNT_PRO = CNT_CHG = TOT_PRO = TOT_CHG = TOT_FIL = 0;
        EXPECT_TRUE(open_audit());
        draw_panel_labels();
        forget_linked_files();
        start_run_end();
        const RunSettings run = RunSettings::from_form();
        write_audit_header();
        begin_run_records();
        FileReports reports(run);
        dos::ffblk entry;
        for (int found = dos::findfirst("*.TXT", &entry, 0); found == 0; found = dos::findnext(&entry)) {
            PATH_FILE[0] = '\0';
            FileEnd end;
            if (replayed) {
                FileYield yield;
                YieldRecorder recorder(yield);
                handle_file(entry, run, recorder);
                end = replay(yield, reports);
            } else {
                end = handle_file(entry, run, reports);
            }
            if (end == FileEnd::STOP) break;
        }
        remove_work_file();
        end_run_block();
        end_run_records();
        close_audit();
        Outcome o{log(), {}, messages(), {CNT_FND, TOT_PRO, TOT_CHG, TOT_FIL}};
        for (const auto& [name, text] : tree()) o.files[name] = read_file(name);
        return o;
    }
};
}  // namespace

TEST_F(Yield, ReplayedGivesWhatIsToldDirectly) {
    struct Case {
        const char* what;
        int16_t action, summary;
        const char* cse;
        int16_t keep_ends, skip_binary;
        int stops;  // the first boxes answered with ESC
    };
    const Case cases[] = {
        {"search in detail", SR_SEARCH, SUMMARY_DETAIL, "Y", 0, 0, 0},
        {"search counting only", SR_SEARCH, SUMMARY_NAMES, "N", 0, 0, 0},
        {"replace", SR_REPLACE, SUMMARY_DETAIL, "Y", 0, 0, 0},
        {"replace, case not significant, binary passed over", SR_REPLACE, SUMMARY_DETAIL, "N", 0, 1, 0},
        {"replace with line ends kept", SR_REPLACE, SUMMARY_DETAIL, "Y", 1, 0, 0},
        {"simulate", SR_SIMULATE, SUMMARY_DETAIL, "Y", 0, 0, 0},
        {"replace stopped at the binary file's box", SR_REPLACE, SUMMARY_DETAIL, "Y", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SR = c.action;
        SUMMARY = c.summary;
        std::strcpy(CSE, c.cse);
        KEEP_ENDS = c.keep_ends;
        SKIP_BINARY = c.skip_binary;
        stop_answers() = c.stops;
        const Outcome direct = run_files(false);
        stop_answers() = c.stops;
        const Outcome replayed = run_files(true);
        EXPECT_EQ(replayed.trail, direct.trail);
        EXPECT_EQ(replayed.files, direct.files);
        EXPECT_EQ(replayed.messages, direct.messages);
        EXPECT_EQ(replayed.counts, direct.counts);
        // Each run did what its case is about.
        EXPECT_NE(direct.trail.find(c.summary == SUMMARY_DETAIL ? "[" : "B.TXT"), std::string::npos);
        EXPECT_EQ(direct.files.at("B.TXT") != tree().at("B.TXT"), c.action == SR_REPLACE);
    }
}
