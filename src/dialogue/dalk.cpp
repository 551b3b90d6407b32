// DALK: a full-screen search-and-replace utility.
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "dialogue/batch_run.h"
#include "dialogue/command_line.h"
#include "dialogue/dos_listing.h"
#include "dialogue/exits.h"
#include "dialogue/main_loop.h"
#include "dialogue/undo_commands.h"
#include "dos/process_signals.h"
#include "engine/run_records.h"
#include "shared/notice.h"
#include "term/terminal.h"

namespace {
// What the user asked to have printed must reach standard output whole: a
// listing cut short by a full disk is a failure, not a success. The reason
// is the last failure's (errno is 0 before the printing begins, and a
// write that failed before the last flush left its errno).
int printed(int code) {
    std::fflush(stdout);
    int why = errno;
    if (!std::ferror(stdout)) return code;
    dalk::print_message_line("write error", why ? std::strerror(why) : nullptr);
    return code == 0 ? 1 : code;
}

// However a run's program ends: what the diff and the undo journal still
// have to say.
void run_records_last_words() { dalk::finish_run_records(stderr); }
}  // namespace

int main(int argc, char** argv) {
    dos::signals::install();
    std::optional<dalk::Command> command = dalk::parse_command_line(argc, argv);
    if (!command) return 2;
    // What is printed goes out through checked writes (printed), so that
    // output into a closed pipe ends with exit code 1 and a message.
    if (command->kind != dalk::Command::FORM) dos::signals::ignore_broken_pipes();
    errno = 0;
    switch (command->kind) {
    case dalk::Command::HELP: dalk::print_usage(); return printed(0);
    case dalk::Command::VERSION: dalk::print_version(); return printed(0);
    case dalk::Command::NAMES: return printed(dalk::list_names(command->dos_path.c_str()));
    case dalk::Command::REAL: return printed(dalk::print_real_path(command->dos_path.c_str()));
    case dalk::Command::UNDO: return printed(dalk::undo_command(command->undo_run));
    case dalk::Command::RUNS: return printed(dalk::list_runs());
    case dalk::Command::RUN:
        std::atexit(run_records_last_words);
        return printed(dalk::batch_run(*command));
    case dalk::Command::FORM: break;
    }
    const char* failure = nullptr;
    if (!term::start(&failure)) {
        dalk::print_message_line(failure, errno ? std::strerror(errno) : nullptr);
        return 1;
    }
    std::atexit(run_records_last_words);
    dalk::install_exits();
    dalk::start_up();
    dalk::fill_in(*command);
    for (;;) dalk::cycle();
}
