#include "shared/notice.h"

#include <cstdlib>

namespace dalk {

namespace {
NoticeHooks hooks;

[[noreturn]] void end_program(int code) {
    if (hooks.exit) hooks.exit(code);
    std::exit(code);
}
}  // namespace

void install_notice_hooks(const NoticeHooks& h) { hooks = h; }

bool error(const char* message, const char* subject) {
    return hooks.message && hooks.message(message, subject);
}

void normal_exit() { end_program(0); }
void error_exit() { end_program(1); }

}  // namespace dalk
