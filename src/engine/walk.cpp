#include "engine/walk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/escape_poll.h"
#include "engine/excluded_names.h"
#include "engine/file_reports.h"
#include "engine/linked_files.h"
#include "engine/path_join.h"
#include "engine/patterns.h"
#include "engine/record.h"
#include "engine/run_end.h"
#include "engine/run_records.h"
#include "engine/walk_state.h"
#include "engine/work_file.h"
#include "dos/read_ahead.h"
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

// A directory that the walk cannot enter is never passed over in silence:
// why and its name, once, as the walk meets it, in the audit trail and in
// a box (a line on standard error in a batch run). True when ESC (or
// Ctrl-C) answered the box: the run is stopped and the walk ends there.
// why is "path too long" or the system's reason.
bool not_searched(const char* why, const char* dir) {
    char text[96];
    std::snprintf(text, sizeof text, "Directory not searched (%s):", why);
    compose_msg(text, dir);
    write_audit_note(MSG);
    if (!error(MSG)) return false;
    note_run_stopped();
    return true;
}

// A search that failed for another reason than that there was nothing to
// search (a directory gone, or another one under its name now, or empty):
// the system's reason, in the middle of a sentence ("permission denied").
// True when the answer to its box stops the run.
bool not_searched_if_failed(int found, const char* dir) {
    if (found == 0 || errno == ENOENT) return false;
    char why[64];
    std::snprintf(why, sizeof why, "%s", std::strerror(errno));
    why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return not_searched(why, dir);
}

// Whether the sub-directory name of the directory at level BLK can be
// entered: its path must leave room for a file's name (a backslash and 12
// characters) in a path buffer.
bool path_fits(const char* name) {
    const size_t n = std::strlen(FBLK_PATH[BLK]);
    return (n ? n + 1 : 0) + std::strlen(name) + 13 <= PATH_SIZE - 1;
}

// A sub-directory too deep to enter, named as not searched; true when the
// answer stops the run.
bool too_deep(const char* name) {
    char dir[PATH_SIZE + 16];
    join_path(dir, sizeof dir, FBLK_PATH[BLK], name);
    return not_searched("path too long", dir);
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

// What is read ahead: the files and directories the walk takes, by the
// walk's own tests.
bool taken_by_walk(const char* dos_name, const char* real_name, bool directory) {
    return !excluded_name(real_name, directory) && (directory || name_matches(dos_name) != 0);
}

// A level whose search has started: its files are read ahead (or none,
// when the run reads with one thread).
void read_ahead(int found) {
    if (found == 0) dos::read_ahead_level(BLK > 0 ? &FFBLK[BLK - 1] : nullptr, &FFBLK[BLK]);
}

// By default a run takes the processors it may use up to this many: more
// threads were faster only in a directory of 100,000 files, and slower in
// the other trees measured.
constexpr unsigned DEFAULT_JOBS_LIMIT = 8;
// With fewer processors than this (unless --jobs asks for threads), the
// lister shares the files with the walk, each preparing every other one,
// and the other threads only read large files, in parts, with the walk:
// a lister and workers took the processors from the walk (on two, a
// Search of a copy of /usr/include and /usr/share/doc beside a source tree
// took 0.159 s with them against 0.130 s for the walk alone, and 0.100 s
// with the lister sharing).
constexpr unsigned DEFAULT_JOBS_FROM = 4;

// Reading ahead lasts as long as the walk: a run ended by a failure (an
// exception in the tests) ends it too.
struct ReadAhead {
    explicit ReadAhead(const RunSettings& run) {
        const unsigned cores = dos::usable_cores();
        const bool asked = JOBS > 0;
        const unsigned jobs = asked ? unsigned(JOBS) : std::min(cores, DEFAULT_JOBS_LIMIT);
        dos::read_ahead_begin(
            jobs - 1, !asked && cores < DEFAULT_JOBS_FROM, taken_by_walk, SUBS[0] == 'Y',
            [&run](dos::Stream* in, std::vector<char>& kept, bool at_start, bool part) {
                return prepare_file(in, run, kept, at_start, part);
            },
            run.keep_ends);
    }
    ~ReadAhead() { dos::read_ahead_end(); }
};

// The walk from the starting directory's search (found: its first result):
// every matching file handed to record processing, depth first, until the
// tree is done or the run is stopped (ESC at a poll, or as the answer to
// a box of the walk's or of a file's).
void walk_tree(int found, const RunSettings& run, FileConsumer& reports) {
    for (;;) {
        if (found != 0) {
            // The level is exhausted: go on after its entry in the parent.
            if (BLK == 0) return;
            --BLK;
            found = dos::findnext(&FFBLK[BLK]);
            continue;
        }
        if (escape_pressed()) {
            note_run_stopped();
            return;
        }
        dos::ffblk& entry = FFBLK[BLK];
        if (entry.ff_name[0] == '.') {
            found = dos::findnext(&entry);
            continue;
        }
        if (entry.ff_attrib & dos::FA_DIREC) {
            // A sub-directory that the user excluded is passed over, and so
            // is the undo journal's.
            if (SUBS[0] == 'Y' && !excluded(entry) && !is_run_record(entry)) {
                if (!path_fits(entry.ff_name)) {
                    if (too_deep(entry.ff_name)) return;
                } else {
                    ++BLK;
                    join_path(FBLK_PATH[BLK], PATH_SIZE, FBLK_PATH[BLK - 1], entry.ff_name);
                    found = start_sub_level();
                    if (not_searched_if_failed(found, FBLK_PATH[BLK])) return;
                    if (found == 0 && dos::on_pseudo_fs(&FFBLK[BLK])) found = pass_over_level();
                    read_ahead(found);
                    continue;
                }
            }
        } else if (test_for_inclusion() && !is_own_file(entry) && !excluded(entry)) {
            std::strcpy(PATH_FILE, FBLK_PATH[BLK]);
            if (handle_file(entry, run, reports) == FileEnd::STOP) return;
        }
        found = dos::findnext(&FFBLK[BLK]);
    }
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
    start_run_end();
    // The form's values as the run takes them, once.
    const RunSettings run = RunSettings::from_form();
    ReadAhead reading_ahead(run);
    BLK = 0;
    std::snprintf(FBLK_PATH[0], sizeof FBLK_PATH[0], "%s", PATH);
    int found = start_level();
    if (found != 0 && errno == ENOENT) {
        end_run("'Path For Files' is invalid");
        return false;
    }
    const int why = errno;
    write_audit_header();
    begin_run_records();
    errno = why;
    const bool stopped = not_searched_if_failed(found, PATH[0] ? PATH : "C:");
    if (found == 0 && dos::on_pseudo_fs(&FFBLK[0])) found = pass_over_level();
    read_ahead(found);

    FileReports reports(run);
    if (!stopped) walk_tree(found, run, reports);
    dos::read_ahead_end();
    remove_work_file();
    end_run_block();
    end_run_records();
    end_run(OPERATION_COMPLETED);
    return true;
}

RunEnd run_with_audit() {
    kit::STRTRIM(AUDIT);
    if (!open_audit()) {
        error(compose_msg("Unable to create audit:", AUDIT), nullptr, errno);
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
    FIRST_FILE = 0;
    READ_STAMP = {};
    exclude_names({});
    reset_work_files();
}

}  // namespace dalk
