/*
 * Returns the program's global state to its start-up values as each test begins.
 */
#include "support/fresh_state.h"

#include "engine/walk.h"
#include "help/help.h"
#include "kit/keyboard.h"
#include "kit/screen.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace test {

void reset_program_state() {
    dalk::reset_help();
    kit::reset_kit();
    // A display or key source belongs to its test, so no pointer to an ended one may remain.
    kit::set_display(nullptr);
    kit::set_key_source(nullptr);
    dalk::close_run_streams();
    dalk::reset_run_state();
    dalk::reset_engine();
    dalk::install_notice_hooks({});
}

void FreshState::OnTestStart(const ::testing::TestInfo&) { reset_program_state(); }

}  // namespace test
