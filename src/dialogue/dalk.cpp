// DALK: a full-screen search-and-replace utility.
#include <cerrno>
#include <cstring>

#include "dialogue/batch_run.h"
#include "dialogue/command_line.h"
#include "dialogue/dos_listing.h"
#include "dialogue/exits.h"
#include "dialogue/main_loop.h"
#include "dos/process_signals.h"
#include "shared/notice.h"
#include "term/terminal.h"

int main(int argc, char** argv) {
    dos::signals::install();
    std::optional<dalk::Command> command = dalk::parse_command_line(argc, argv);
    if (!command) return 2;
    switch (command->kind) {
    case dalk::Command::HELP: dalk::print_usage(); return 0;
    case dalk::Command::VERSION: dalk::print_version(); return 0;
    case dalk::Command::NAMES: return dalk::list_names(command->dos_path.c_str());
    case dalk::Command::REAL: return dalk::print_real_path(command->dos_path.c_str());
    case dalk::Command::RUN: return dalk::batch_run(*command);
    case dalk::Command::FORM: break;
    }
    const char* failure = nullptr;
    if (!term::start(&failure)) {
        dalk::print_message_line(failure, std::strerror(errno));
        return 1;
    }
    dalk::install_exits();
    dalk::start_up();
    dalk::fill_in(*command);
    for (;;) dalk::cycle();
}
