#include "dialogue/batch_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogue/exits.h"
#include "dialogue/main_loop.h"
#include "dos/process_signals.h"
#include "engine/run_end.h"
#include "engine/run_diff.h"
#include "kit/keyboard.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

namespace {

// The run's keyboard: a stop signal is an ESC waiting, and stays one, so
// that record processing and the walk both see it.
class SignalKeys final : public kit::KeySource {
public:
    bool key_ready() override { return dos::signals::stop_requested() != 0; }
    kit::KeyCode read_key() override { return kit::key::ESC; }
    void discard_typed_ahead() override {}
};

// A message box becomes a line on standard error, naming the file it is
// about and the system's reason; the end of the run is told by the counts
// instead.
bool message_on_stderr(const char* text, const char* subject, int reason) {
    if (std::strcmp(text, OPERATION_COMPLETED) != 0) print_message_line(text, subject, reason);
    return false;
}

[[noreturn]] void end_batch(int code) {
    close_down();
    std::exit(code);
}

// The panel's counts, and whether the run was stopped before its end
// (the totals then count what was changed, as ever, and the audit trail's
// last line names a file that a stop in its middle left as it was); on
// standard error when the diff takes standard output.
void print_counts() {
    std::fprintf(diff_file() == "-" ? stderr : stdout,
                 "Files Searched: %ld, Total Files Changed: %ld, Total Records Searched: %ld, "
                 "Total Records Changed: %ld%s\n",
                static_cast<long>(CNT_FND), static_cast<long>(TOT_FIL), static_cast<long>(TOT_PRO),
                static_cast<long>(TOT_CHG), run_stopped() ? ", Stopped" : "");
}

}  // namespace

int batch_run(const Command& command) {
    install_notice_hooks({message_on_stderr, end_batch});
    dos::signals::stop_on_interrupt();
    static SignalKeys keys;
    kit::set_key_source(&keys);
    // The form window, on a screen that nobody sees: the panel and the
    // updating box are drawn as in a run from the form.
    kit::WOPEN(4, 0, 23, 79, 5, 31, 31);

    set_initial_values();
    fill_in(command);
    begin_turn();
    if (!check_and_run()) return 2;
    print_counts();
    int stopped_by = dos::signals::stop_requested();
    return stopped_by ? 128 + stopped_by : diff_failed() ? 1 : 0;
}

}  // namespace dalk
