// DALK: a full-screen search-and-replace utility.
#include "dialogue/exits.h"
#include "dialogue/main_loop.h"
#include "dos/process_signals.h"
#include "term/terminal.h"

int main() {
    dos::signals::install();
    if (!term::start()) return 1;
    dalk::install_exits();
    dalk::start_up();
    for (;;) dalk::cycle();
}
