/*
 * Sets up the screen once, then takes the user through one form, check and run per call of cycle.
 * start_up opens the form window last, and read_form later draws its fields there. The parameters
 * sit in shared buffers that begin_turn leaves alone; it resets only the counters.
 */
#include "dialogue/main_loop.h"

#include <cstdio>
#include <cstring>

#include "dialogue/add_shadow.h"
#include "dialogue/checks.h"
#include "dialogue/param_form.h"
#include "engine/patterns.h"
#include "engine/walk.h"
#include "engine/work_file.h"
#include "help/help.h"
#include "kit/help_category.h"
#include "kit/text_ops.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
void draw_header() {
    kit::WOPEN(0, 0, 3, 79, 0, 78, 79);
    kit::WCENTERS(0, 79, "Quorvel Consulting Services");
    kit::WCENTERS(1, 71, "Search and Replace Utility  v1.1");
}

void draw_footer() {
    kit::WOPEN(24, 0, 24, 79, 5, 78, 79);
    kit::WPRINTS(0, 1, 79, "[F1]=Help");
    kit::WPRINTS(0, 69, 79, "[ESC]=Exit");
}

void draw_form_rules() {
    // The window spans screen rows 4 to 23, so its own rows are 0 to 19 and the last rule is its
    // bottom row.
    for (int r : {0, 3, 6, 9, 12, 14, 19}) kit::WHLINE(r, 0, 79, 0, 31);
    kit::WVLINE(0, 0, 20, 0, 31);
    kit::WVLINE(0, 79, 20, 0, 31);
}

}  // namespace

void set_initial_values() {
    std::strcpy(SUBS, "Y");
    std::strcpy(CSE, "Y");
    // Copied from the entry SR selects, so that the text and the recorded choice agree.
    std::strcpy(ACTION, sr_text[SR]);
    std::strcpy(SUMM, summaries[SUMMARY]);
    std::strcpy(AUDIT, "DALK.LOG");
}

void begin_turn() {
    keep_left_over_work_files();
    CNT_FND = CNT_PRO = CNT_CHG = TOT_PRO = TOT_CHG = TOT_FIL = 0;
}

void start_up() {
    kit::CLRSCRN();
    kit::VIDEOINIT();
    draw_header();
    find_help_file();
    kit::WHELPDEF(HLPNAME, kit::key::F1, 64, 71, 79, 31, add_shadow);
    kit::WHELPWIN(5, 5, 21, 74, 0, 1);
    kit::WHELPPCAT(1);
    draw_footer();
    kit::WOPEN(4, 0, 23, 79, 5, 31, 31);
    set_initial_values();
    draw_form_rules();
}

void cycle() {
    kit::SHOWCUR();
    begin_turn();
    int abandoned = read_form();
    kit::HIDECUR();
    if (abandoned == 1) normal_exit();
    check_and_run();
}

bool check_and_run() {
    compile_specs();
    // A failed check short-circuits, so run_with_audit is not called.
    return check_parameters() && run_with_audit() == RunEnd::SEARCHED;
}

}  // namespace dalk
