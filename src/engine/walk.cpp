#include "engine/walk.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/escape_poll.h"
#include "engine/path_join.h"
#include "engine/patterns.h"
#include "engine/record.h"
#include "engine/walk_state.h"
#include "engine/work_file.h"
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
// The search of level BLK: its path, a backslash unless the path is empty,
// and "*.*".
int start_level() {
    join_path(TEST_FILE, sizeof TEST_FILE, FBLK_PATH[BLK], "*.*");
    return dos::findfirst(TEST_FILE, &FFBLK[BLK], dos::FA_DIREC);
}

// The run's own files are never processed: the audit trail being written
// and the work files in the current directory, recognised by device and
// inode.
bool is_own_file(const dos::ffblk& entry) { return (LOG && dos::same_file(LOG, &entry)) || is_work_file(entry); }

// Whether the level just started searches the directory whose entry was
// found at the level above: its first entry, ".", is that directory itself.
// A name that has come to stand for another directory since (a name added
// or removed beside it moves the numbers of aliases) fails this.
bool searches_its_entry() {
    const dos::ffblk& dot = FFBLK[BLK];
    const dos::ffblk& entry = FFBLK[BLK - 1];
    return std::strcmp(dot.ff_name, ".") == 0 && dot.ff_dev == entry.ff_dev && dot.ff_ino == entry.ff_ino;
}

void close_log() {
    if (LOG) dos::fclose(LOG);
    LOG = nullptr;
    LOG_OPEN = 0;
}

// Ends the searches still in progress at every level (after ESC, or left
// by a run that ended through the error exit).
void end_searches() {
    for (dos::ffblk& level : FFBLK) level = dos::ffblk{};
}

void end_run(const char* message) {
    end_searches();
    close_log();
    error(message);
}
}  // namespace

void do_it() {
    draw_panel_labels();
    end_searches();
    BLK = 0;
    std::snprintf(FBLK_PATH[0], sizeof FBLK_PATH[0], "%s", PATH);
    int found = start_level();
    if (found != 0 && errno == ENOENT) {
        end_run("'Path For Files' is invalid");
        return;
    }
    write_audit_header();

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
            // A sub-directory that would need a 21st level is passed over.
            if (SUBS[0] == 'Y' && BLK + 1 < LEVELS) {
                ++BLK;
                join_path(FBLK_PATH[BLK], PATH_SIZE, FBLK_PATH[BLK - 1], entry.ff_name);
                found = start_level();
                if (found == 0 && !searches_its_entry()) {
                    // Passed over like a directory that is gone.
                    FFBLK[BLK] = dos::ffblk{};
                    found = -1;
                }
                continue;
            }
        } else if (test_for_inclusion() && !is_own_file(entry)) {
            std::strcpy(PATH_FILE, FBLK_PATH[BLK]);
            handle_file();
        }
        found = dos::findnext(&FFBLK[BLK]);
    }
    remove_work_file();
    end_run("Operation completed");
}

}  // namespace dalk
