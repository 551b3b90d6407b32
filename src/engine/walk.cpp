#include "engine/walk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/escape_poll.h"
#include "engine/linked_files.h"
#include "engine/path_join.h"
#include "engine/patterns.h"
#include "engine/record.h"
#include "engine/run_records.h"
#include "engine/walk_state.h"
#include "engine/work_file.h"
#include "kit/text_ops.h"
#include "report/audit.h"
#include "report/panel.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

int16_t BLK;
char FBLK_PATH[LEVELS][PATH_SIZE];
dos::ffblk FFBLK[LEVELS];
char TEST_FILE[PATH_SIZE];

namespace {
// The walk reads of a file nothing but its name and identity before it
// opens it: its status (its number of names included, which Replace and
// Simulate look at) is then taken once, at its opening.
int files_status() { return dos::FIND_STATUS_AT_OPEN; }

// The search of level 0: its path, a backslash unless the path is empty,
// and "*.*".
int start_level() {
    join_path(TEST_FILE, sizeof TEST_FILE, FBLK_PATH[BLK], "*.*");
    return dos::findfirst(TEST_FILE, &FFBLK[BLK], dos::FA_DIREC | files_status());
}

// The search of a sub-directory, through the handle of its parent's search:
// what the walk found is what it enters, at no cost that grows with depth.
// A name that has come to stand for another directory since (a name added
// or removed beside it moves the numbers of aliases) fails like a directory
// that is gone.
int start_sub_level() {
    join_path(TEST_FILE, sizeof TEST_FILE, FBLK_PATH[BLK], "*.*");
    return dos::findfirst_in(&FFBLK[BLK - 1], "*.*", &FFBLK[BLK], dos::FA_DIREC | files_status());
}

// A directory of the kernel's pseudo file systems (/proc, /sys and the like)
// is passed over like a system entry: its entries are no files.
int pass_over_level() {
    FFBLK[BLK] = dos::ffblk{};
    return -1;
}

// The run's own files are never processed: the audit trail being written,
// the work files in the current directory, the diff and the undo journal,
// recognised by device and inode.
bool is_own_file(const dos::ffblk& entry) {
    return (LOG && dos::same_file(LOG, &entry)) || is_work_file(entry) || is_run_record(entry);
}

// Ends the searches still in progress at every level (after ESC, or left
// by a run that ended through the error exit).
void end_searches() {
    for (dos::ffblk& level : FFBLK) level = dos::ffblk{};
}

void end_run(const char* message) {
    end_searches();
    close_audit();
    error(message);
}
}  // namespace

bool do_it() {
    draw_panel_labels();
    end_searches();
    forget_linked_files();
    BLK = 0;
    std::snprintf(FBLK_PATH[0], sizeof FBLK_PATH[0], "%s", PATH);
    int found = start_level();
    if (found != 0 && errno == ENOENT) {
        end_run("'Path For Files' is invalid");
        return false;
    }
    write_audit_header();
    begin_run_records();
    if (found == 0 && dos::on_pseudo_fs(&FFBLK[0])) found = pass_over_level();

    for (;;) {
        if (found != 0) {
            // The level is exhausted: go on after its entry in the parent.
            if (BLK == 0) break;
            --BLK;
            found = dos::findnext(&FFBLK[BLK]);
            continue;
        }
        if (escape_pressed()) break;
        dos::ffblk& entry = FFBLK[BLK];
        if (entry.ff_name[0] == '.') {
            found = dos::findnext(&entry);
            continue;
        }
        if (entry.ff_attrib & dos::FA_DIREC) {
            // A sub-directory that would need a 21st level is passed over,
            // and so is the undo journal's.
            if (SUBS[0] == 'Y' && BLK + 1 < LEVELS && !is_run_record(entry)) {
                ++BLK;
                join_path(FBLK_PATH[BLK], PATH_SIZE, FBLK_PATH[BLK - 1], entry.ff_name);
                found = start_sub_level();
                if (found == 0 && dos::on_pseudo_fs(&FFBLK[BLK])) found = pass_over_level();
                continue;
            }
        } else if (test_for_inclusion() && !is_own_file(entry)) {
            std::strcpy(PATH_FILE, FBLK_PATH[BLK]);
            handle_file();
        }
        found = dos::findnext(&FFBLK[BLK]);
    }
    remove_work_file();
    end_run_records();
    end_run(OPERATION_COMPLETED);
    return true;
}

RunEnd run_with_audit() {
    kit::STRTRIM(AUDIT);
    if (!open_audit()) {
        error(compose_msg("Unable to create audit:", AUDIT));
        return RunEnd::NO_AUDIT;
    }
    bool searched = do_it();
    close_audit();
    return searched ? RunEnd::SEARCHED : RunEnd::INVALID_PATH;
}

void reset_engine() {
    end_searches();
    BLK = 0;
    std::memset(FBLK_PATH, 0, sizeof FBLK_PATH);
    std::memset(TEST_FILE, 0, sizeof TEST_FILE);
    std::memset(SD, 0, sizeof SD);
    std::memset(SP, 0, sizeof SP);
    std::memset(SF, 0, sizeof SF);
    std::memset(SE, 0, sizeof SE);
    std::memset(SVE, 0, sizeof SVE);
    std::memset(BFR, 0, sizeof BFR);
    FIRST_FILE = ERROR_FOUND = 0;
    READ_STAMP = {};
}

}  // namespace dalk
