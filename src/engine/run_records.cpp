#include "engine/run_records.h"

#include <string>

#include "engine/content_hash.h"
#include "engine/record.h"
#include "engine/run_diff.h"
#include "engine/undo_journal.h"
#include "engine/walk_state.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
// The file whose copy-back was noted and has not ended, by its path in
// the diff.
std::string pending;

// The real names from the starting directory to the current entry: the
// path a diff names it by.
std::string walked_path() {
    std::string path;
    for (int level = 0; level <= BLK; ++level) {
        if (level) path += '/';
        path += dos::ff_real(&FFBLK[level]);
    }
    return path;
}

// The real path of the starting directory, from a file's real path and its
// path from there.
std::string start_of(const std::string& real, const std::string& walked) {
    if (real.size() <= walked.size() || real.compare(real.size() - walked.size(), walked.size(), walked) != 0)
        return "?";
    const std::string start = real.substr(0, real.size() - walked.size() - 1);
    return start.empty() ? "/" : start;
}
}  // namespace

void begin_run_records() {
    pending.clear();
    begin_undo_run();
    begin_diff();
}

void end_run_records() {
    pending.clear();
    end_undo_run();
    end_diff();
}

bool writes_new_content() { return SR == SR_REPLACE || (SR == SR_SIMULATE && diffing()); }

void note_first_change(dos::Stream* file) {
    if (SR != SR_REPLACE || !undo_settings().on) return;
    static char real[8192];
    dos::found_host_path(&FFBLK[BLK], real, sizeof real);
    keep_original_from(file, real, start_of(real, walked_path()));
}

void note_rewrite(dos::Stream* file, const char* content, long size, dos::Stream* work, bool sync) {
    const Content after{work ? nullptr : content, work, work ? uint64_t(dos::fstamp(work).size) : uint64_t(size)};
    if (SR == SR_REPLACE && undo_settings().on)
        kept_original(work ? "" : hash_of_bytes(content, size_t(size)), work, int64_t(after.size), sync);
    if (!diffing()) return;
    const std::string walked = walked_path();
    const Content before{nullptr, file, uint64_t(READ_STAMP.size)};
    diff_file_section(before, after, walked, FFBLK[BLK].ff_nlink > 1, READ_STAMP.dev, READ_STAMP.ino);
    if (SR == SR_REPLACE) pending = walked;
}

void note_rewritten() {
    original_rewritten();
    pending.clear();
}

void note_passed_over(const char* why) { diff_passed_over(walked_path(), why); }

void note_other_name() { diff_other_name(walked_path(), FFBLK[BLK].ff_dev, FFBLK[BLK].ff_ino); }

bool is_run_record(const dos::ffblk& entry) { return is_diff_file(entry) || is_journal_folder(entry); }

void finish_run_records(std::FILE* notes) {
    stop_undo_journal();
    finish_diff(pending);
    pending.clear();
    print_undo_notes(notes);
}

}  // namespace dalk
