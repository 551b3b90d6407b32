#include "dialogue/exits.h"
#include "dialogue/message_box.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/work_file.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"
#include "term/terminal.h"

namespace dalk {

namespace {
constexpr int ESC_CHAR = 0x1B, CTRL_C_CHAR = 0x03;

// The last message box as a line for standard error (with the file it is
// about and the system's reason), printed after the error exit has cleared
// the screen, so that the reason survives it.
std::string last_message;

bool show_message(const char* text, const char* subject, int reason) {
    last_message = message_line(text, subject, reason);
    int answer = message_box(text);
    return answer == ESC_CHAR || answer == CTRL_C_CHAR;
}

[[noreturn]] void end_program(int code) {
    close_down();
    term::stop(true);
    print_work_file_notes(stderr);
    if (code != 0) std::fputs(last_message.c_str(), stderr);
    std::exit(code);
}
}  // namespace

void close_down() {
    close_run_streams();
    kit::screen_clear(7);
    kit::SHOWCUR();
}

void install_exits() { install_notice_hooks({show_message, end_program}); }

}  // namespace dalk
