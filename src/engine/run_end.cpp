#include "engine/run_end.h"

#include <cstdio>

#include "report/audit.h"
#include "report/panel.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
bool stopped = false;
// The stop came in the middle of a file with changed records, which was
// left as it was: PATH_FILE still names it at the run's end (no file is
// opened after a stop).
bool stopped_in_file = false;
int64_t binary_files = 0, cut_files = 0;

// The reason the stop line gives: ESC or Ctrl-C in a run from the form, a
// signal in a batch run.
constexpr const char* STOPPED = "Interrupted";
}  // namespace

void start_run_end() {
    stopped = stopped_in_file = false;
    binary_files = cut_files = 0;
}

void stop_run_in_file() {
    if (SR != SR_SEARCH && CNT_CHG > 0) {
        take_back_file_changed();
        stopped_in_file = true;
    }
    stopped = true;
}

void note_run_stopped() { stopped = true; }
bool run_stopped() { return stopped; }

void count_binary_passed_over() { ++binary_files; }
void count_cut_passed_over() { ++cut_files; }

namespace {
void tell_count(const char* text, int64_t count) {
    if (count == 0) return;
    char line[80];
    std::snprintf(line, sizeof line, "%s: %lld", text, static_cast<long long>(count));
    write_audit_note(line);
    error(line);
}
}  // namespace

void end_run_block() {
    tell_count("Binary files passed over", binary_files);
    tell_count("Files passed over that the text rules would cut", cut_files);
    if (stopped) write_audit_stop(STOPPED, stopped_in_file ? PATH_FILE : nullptr, false);
}

}  // namespace dalk
