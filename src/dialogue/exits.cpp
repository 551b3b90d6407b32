#include "dialogue/exits.h"

#include <cstdio>
#include <cstdlib>

#include "engine/work_file.h"
#include "term/terminal.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
void close_stream(dos::Stream*& s) {
    if (s) dos::fclose(s);
    s = nullptr;
}

[[noreturn]] void end_program(int code) {
    close_down();
    term::stop(true);
    print_work_file_notes(stderr);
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
