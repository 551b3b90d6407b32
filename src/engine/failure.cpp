#include "engine/failure.h"

#include "dos/read_ahead.h"
#include "engine/work_file.h"
#include "report/audit.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

void fail_on(const char* text, const char* name, int reason) {
    fail(compose_msg(text, name), reason);
}

namespace {
[[noreturn]] void end_with(const char* text, bool file_emptied, const char* subject, int reason) {
    write_audit_stop(text, PATH_FILE, file_emptied);
    // Before the box waits for a key: a program killed then leaves nothing
    // behind that tells of nothing.
    let_go_of_work_files();
    // The threads reading ahead end before the program does: they read
    // state that the program's end takes down.
    dos::read_ahead_end();
    error(text, subject, reason);
    error_exit();
}
}  // namespace

void fail(const char* text, int reason) { end_with(text, false, nullptr, reason); }
void fail_after_emptying(const char* text, const char* subject, int reason) {
    end_with(text, true, subject, reason);
}

}  // namespace dalk
