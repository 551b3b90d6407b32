#include "dialogue/exits.h"

#include <cstdlib>

#include "term/terminal.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
[[noreturn]] void end_program(int code) {
    close_down();
    term::stop(true);
    std::exit(code);
}
}  // namespace

void close_down() {
    close_stream(LOG);
    close_stream(IN);
    close_stream(OUT);
    LOG_OPEN = 0;
    kit::screen_clear(7);
    kit::SHOWCUR();
}

void install_exits() { install_notice_hooks({message_box, end_program}); }

}  // namespace dalk
