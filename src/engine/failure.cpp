/*
 * Funnels each file failure into end_with, whose flag tells the audit trail whether the file was
 * emptied; the audit line comes first because error_exit never returns.
 */
#include "engine/failure.h"

#include "report/audit.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

void fail_on(const char* text, const char* name) {
    fail(compose_msg(text, name));
}

namespace {
[[noreturn]] void end_with(const char* text, bool file_emptied) {
    write_audit_stop(text, PATH_FILE, file_emptied);
    error(text);
    error_exit();
}
}  // namespace

void fail(const char* text) { end_with(text, false); }
void fail_after_emptying(const char* text) { end_with(text, true); }

}  // namespace dalk
