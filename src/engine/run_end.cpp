#include "engine/run_end.h"

#include <cstdio>

#include "kit/keyboard.h"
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
int64_t binary_files = 0;

// The reason the stop line gives: ESC or Ctrl-C in a run from the form, a
// signal in a batch run.
constexpr const char* STOPPED = "Interrupted";
}  // namespace

void start_run_end() {
    stopped = stopped_in_file = false;
    binary_files = 0;
}

void stop_run() {
    stopped = true;
    kit::KBPUT(kit::key::ESC);
}

void stop_run_in_file() {
    if (SR != SR_SEARCH && CNT_CHG > 0) {
        take_back_file_changed();
        stopped_in_file = true;
    }
    stop_run();
}

void note_run_stopped() { stopped = true; }
bool run_stopped() { return stopped; }

void count_binary_passed_over() { ++binary_files; }
int64_t binary_passed_over() { return binary_files; }

void end_run_block() {
    if (binary_files > 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Binary files passed over: %lld", static_cast<long long>(binary_files));
        write_audit_note(text);
        error(text);
    }
    if (stopped) write_audit_stop(STOPPED, stopped_in_file ? PATH_FILE : nullptr, false);
}

}  // namespace dalk
