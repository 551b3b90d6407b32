// DALK: a full-screen search-and-replace utility.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dialogue/batch_run.h"
#include "dialogue/command_line.h"
#include "dialogue/dos_listing.h"
#include "dialogue/exits.h"
#include "dialogue/main_loop.h"
#include "dos/process_signals.h"
#include "shared/notice.h"
#include "term/terminal.h"

namespace {
// What the user asked to have printed must reach standard output whole: a
// listing cut short by a full disk is a failure, not a success.
int printed(int code) {
    bool failed = std::fflush(stdout) != 0;
    int why = errno;
    if (!failed && !std::ferror(stdout)) return code;
    dalk::print_message_line("write error", failed ? std::strerror(why) : nullptr);
    return code == 0 ? 1 : code;
}
}  // namespace

int main(int argc, char** argv) {
    dos::signals::install();
    std::optional<dalk::Command> command = dalk::parse_command_line(argc, argv);
    if (!command) return 2;
    // What is printed goes out through checked writes (printed), so that
    // output into a closed pipe ends with exit code 1 and a message.
    if (command->kind != dalk::Command::FORM) dos::signals::ignore_broken_pipes();
    switch (command->kind) {
    case dalk::Command::HELP: dalk::print_usage(); return printed(0);
    case dalk::Command::VERSION: dalk::print_version(); return printed(0);
    case dalk::Command::NAMES: return printed(dalk::list_names(command->dos_path.c_str()));
    case dalk::Command::REAL: return printed(dalk::print_real_path(command->dos_path.c_str()));
    case dalk::Command::RUN: return printed(dalk::batch_run(*command));
    case dalk::Command::FORM: break;
    }
    const char* failure = nullptr;
    if (!term::start(&failure)) {
        dalk::print_message_line(failure, errno ? std::strerror(errno) : nullptr);
        return 1;
    }
    dalk::install_exits();
    dalk::start_up();
    dalk::fill_in(*command);
    for (;;) dalk::cycle();
}
