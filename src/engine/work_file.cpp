#include "engine/work_file.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/held_file.h"
#include "dos/process_signals.h"
#include "engine/failure.h"
#include "engine/record.h"
#include "engine/run_records.h"
#include "engine/walk_state.h"
#include "kit/screen.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"
#include "shared/text_box.h"

namespace dalk {

const char RECORD_FILE[9] = "DALK.REC";

namespace {

dos::HeldFile work;    // this run's work file, while it has one
dos::HeldFile record;  // the record of the copy-back under way
std::string notes;     // for standard error at the end

// A record's size: its text, filled out with blanks.
constexpr size_t RECORD_ROOM = 3 * PATH_SIZE;

// A record that is empty or blank tells of nothing.
bool tells_nothing(const dos::HeldFile& rec) {
    const int64_t size = rec.size();
    if (size == 0) return true;
    if (size < 0 || size > int64_t(RECORD_ROOM)) return false;
    const std::string text = rec.content(RECORD_ROOM);
    return text.find_first_not_of(' ') == std::string::npos;
}

// When a copy-back ends the record is written over with blanks rather than
// emptied: its space is kept for the next one, not freed and taken again.
int blank_record() {
    static const std::string blanks(RECORD_ROOM, ' ');
    return record.held() ? record.write_start(blanks.data(), RECORD_ROOM) : 0;
}

// Most copy-backs end well within one refresh period of the screen, and
// each is to be seen: the box is taken into what the display shows as it
// opens, whatever the refresh rate allows. What it covers comes back with
// the next refresh after it closes.
void open_box() {
    char text[PATH_SIZE + 16];
    std::snprintf(text, sizeof text, "Updating: %s", PATH_FILE);
    open_text_box(16, text);
    kit::screen_keep();
}

// Gives a held file the first free DALKnnnn.SAV; its name goes into
// saved. False when every name is taken (or none can be made): the file
// keeps its name, which goes into saved.
bool keep(dos::HeldFile& file, char* saved, size_t size) {
    for (int i = 1; i <= 9999; ++i) {
        std::snprintf(saved, size, "DALK%04d.SAV", i);
        if (file.move_to(saved) == 0) return true;
        if (errno != EEXIST) break;
    }
    std::snprintf(saved, size, "%s", file.name());
    return false;
}

// The file was emptied and is not as it should be: its new content is
// kept and the first message says where, before the error exit. With a
// name, the message names the file too.
[[noreturn]] void keep_new_content(const char* reason, const char* name = nullptr) {
    char why[sizeof MSG];  // the reason may stand in MSG
    std::snprintf(why, sizeof why, "%s", reason);
    close_stream(IN);
    close_stream(OUT);
    char saved[16];
    bool kept = keep(work, saved, sizeof saved);
    work.let_go();
    if (kept) blank_record();  // the message tells it all now
    dos::signals::release();
    const char* how = kept ? "kept in" : "left in";
    // A message longer than MSG is cut here; the box shortens it further.
    int n = name ? std::snprintf(MSG, sizeof MSG, "%s, new content %s %s: %s", why, how, saved, name)
                 : std::snprintf(MSG, sizeof MSG, "%s, new content %s: %s", why, how, saved);
    if (n < 0) MSG[0] = '\0';
    fail_after_emptying(MSG);
}

// Putting a file on the disk costs a wait for the disk, some milliseconds
// for each file: paid for every copy-back, it made Replace many times
// slower. It is paid for the files whose copy-back is long enough for a
// power cut to matter and that have most to lose, those of 1 MiB and more;
// for the others it is left to the file system, which writes out what a
// truncated file receives at its close.
constexpr int64_t SYNC_FROM = 1 << 20;
// The copy-back moves the work file's bytes in blocks of this many.
constexpr size_t COPY_BLOCK = 1 << 20;
bool worth_syncing(int64_t bytes) { return bytes >= SYNC_FROM; }

// The new content of a file below SYNC_FROM bytes: written to the work
// file from here at the close of its stream, and copied back from here.
char carried[SYNC_FROM];

// The record of the rewrite about to begin, on the disk with its name
// (and the work file's) before the file is emptied. Made once a run, and
// blanked when a copy-back ends.
bool write_record(bool sync) {
    if (!record.held() || !record.named()) {
        record.let_go();
        if (record.create(RECORD_FILE) != 0) return false;
    }
    char real[PATH_SIZE];
    dos::found_host_path(&FFBLK[BLK], real, sizeof real);
    std::string dos_path = PATH_FILE;
    while (!dos_path.empty() && dos_path.back() == ' ') dos_path.pop_back();
    char text[RECORD_ROOM];
    int n = std::snprintf(text, sizeof text,
                          "DALK is rewriting a file; its complete new content is in %s.\n"
                          "DOS path: %s\nReal path: %s\nSize: %" PRId64 "\nModified: %" PRId64 ".%09" PRId64 "\n",
                          work.name(), dos_path.c_str(), real, READ_STAMP.size,
                          READ_STAMP.mtime_ns / 1000000000, READ_STAMP.mtime_ns % 1000000000);
    if (n < 0) return false;
    const size_t length = std::min(size_t(n), sizeof text - 1);
    std::memset(text + length, ' ', sizeof text - length);
    return record.write_start(text, sizeof text) == 0 && (!sync || record.sync(true) == 0);
}

// The DOS path a record names, or "" when it names none.
std::string recorded_path(const dos::HeldFile& rec) {
    const std::string text = rec.content(4 * PATH_SIZE);
    const char key[] = "\nDOS path: ";
    size_t at = text.find(key);
    if (at == std::string::npos) return "";
    at += sizeof key - 1;
    return text.substr(at, text.find('\n', at) - at);
}
}  // namespace

void create_work_file() {
    // The work file kept from the last file is written over, not emptied:
    // its space is reused rather than freed and taken again. Until the
    // stream is closed and cuts it at its end, the last file's bytes past
    // what was written stay, which no copy-back ever reads: the one of this
    // file begins after that close, and the one of the last file ended
    // before the record of it was emptied.
    if (!work.held() || !work.named()) {
        work.let_go();  // a work file that lost its name is no longer used
        if (work.create(TEMP_FILE) != 0 && errno == EEXIST) {
            // Left there since the form was shown: kept, unless a running
            // DALK holds it.
            keep_left_over_work_files();
            work.create(TEMP_FILE);
        }
        if (!work.held()) fail_on("Unable to create:", TEMP_FILE);
        work.write_through(carried, sizeof carried);
    }
    // With line ends kept it is written as bytes, each record with its own
    // line end.
    OUT = work.stream(KEEP_ENDS ? "wb" : "w");
    if (!OUT) fail_on("Unable to create:", TEMP_FILE);
}

// The work file holds text-mode output only (CR-LF line ends, no lone CR,
// no Ctrl-Z), so copying its bytes in blocks gives exactly the bytes that a
// copy record by record through two text streams would give; with line
// ends kept, it holds the new file's bytes as they are. Only the file
// that was read is emptied, and only as it was read: a file gone, replaced
// or changed since it was opened (grown, cut, written) fails as one that
// cannot be opened for writing, untouched.
//
// A new content below SYNC_FROM bytes, most files, is in memory whole
// before the file is emptied (kept from the writing of the work file, or
// read from it), written in one call and compared with what the file holds
// then: the work file is not read again. A longer one is
// copied inside the system in blocks (copy_file_range), and the file is
// compared with the work file afterwards.
void copy_file_back() {
    open_box();
    dos::signals::hold();
    OUT = dos::frewrite_found(&FFBLK[BLK], "wb", READ_STAMP);
    if (!OUT) {
        dos::signals::release();
        fail_on("Unable to create:", PATH_FILE);
    }
    // The new content as far as it fits: whole when it is shorter than
    // SYNC_FROM, and size is then its size. It mostly is there still, as
    // the work file's stream wrote it; else it is read back.
    long size = work.in_buffer();
    if (size < 0) size = work.read_start(carried, sizeof carried);
    if (size < 0) {
        close_stream(OUT);
        dos::signals::release();
        fail_on("Unable to read:", TEMP_FILE);
    }
    const bool sync = worth_syncing(size);
    // A long copy-back waits for the disk: its box is on the terminal first.
    if (sync) kit::screen_show();
    IN = sync ? work.stream("rb") : nullptr;
    if ((sync && (!IN || work.sync(false) != 0)) || !write_record(sync)) {
        close_stream(OUT);
        close_stream(IN);
        blank_record();
        dos::signals::release();
        fail_on("Unable to create:", RECORD_FILE);
    }
    note_rewrite(OUT, carried, size, IN, sync);
    if (dos::fempty(OUT) != 0) keep_new_content("Write failed updating file");
    int same;
    if (!sync) {
        if (dos::fwrite_text(carried, size_t(size), OUT) != 0) keep_new_content("Write failed updating file");
        same = dos::fcompare_bytes(OUT, carried, size_t(size));
    } else {
        for (;;) {
            // Each block a refresh as the period allows: a terminal resized
            // during a long copy is drawn anew.
            kit::notify_display();
            long n = dos::fcopy(IN, OUT, COPY_BLOCK);
            if (n > 0) continue;
            if (n < 0 && !dos::ferror(IN)) keep_new_content("Write failed updating file");
            if (dos::ferror(IN)) keep_new_content(compose_msg("Unable to read:", TEMP_FILE));
            break;
        }
        // What the file holds now, against what was written.
        same = dos::fcompare(OUT, IN);
    }
    if (same < 0 || (sync && dos::fsync_data(OUT) != 0)) keep_new_content("Write failed updating file");
    close_stream(IN);
    if (close_stream(OUT) == EOF) keep_new_content("Write failed updating file");
    if (same != 0) keep_new_content("Changed during update", PATH_FILE);
    blank_record();
    note_rewritten();
    dos::signals::release();
    kit::WCLOSE();
}

void show_new_content() {
    long size = work.in_buffer();
    if (size < 0) size = work.read_start(carried, sizeof carried);
    if (size < 0) fail_on("Unable to read:", TEMP_FILE);
    dos::Stream* whole = worth_syncing(size) ? work.stream("rb") : nullptr;
    if (worth_syncing(size) && !whole) fail_on("Unable to read:", TEMP_FILE);
    note_rewrite(IN, carried, size, whole, false);
    close_stream(whole);
}

void remove_work_file() {
    work.remove();
    record.remove();
}

void keep_left_over_work_files() {
    remove_work_file();
    dos::HeldFile left_record, left_work;
    bool recorded = left_record.take_over(RECORD_FILE) == 0;
    if (recorded && tells_nothing(left_record)) {
        left_record.remove();  // it tells of nothing
        recorded = false;
    }
    if (left_work.take_over(TEMP_FILE) != 0) {
        const int why = errno;
        // Anything but a regular file under the name (a planted link) is
        // no work file: it goes, as the name must be free. A work file that
        // a running DALK holds stays as it is.
        if (why == EACCES || why == ELOOP) dos::unlink(TEMP_FILE);
        if (!recorded || why == EWOULDBLOCK) return;
        // The work file of a copy-back that did not end is gone: the user
        // can only be told which file may be cut short.
        std::snprintf(MSG, sizeof MSG, "Update may be incomplete: %s", recorded_path(left_record).c_str());
        left_record.remove();
    } else if (recorded) {
        char saved[16];
        bool kept = keep(left_work, saved, sizeof saved);
        std::snprintf(MSG, sizeof MSG, "Update may be incomplete, new content %s %s: %s", kept ? "kept in" : "left in",
                      saved, recorded_path(left_record).c_str());
        if (kept) left_record.remove();
    } else {
        char saved[16];
        bool kept = keep(left_work, saved, sizeof saved);
        const char* how = kept ? "kept in" : "left in";
        std::snprintf(MSG, sizeof MSG, "Left-over work file %s: %s", how, saved);
    }
    notes += message_line(MSG);
    error(MSG);
}

namespace {
// DALKnnnn.SAV: a kept new content.
bool is_kept_name(const char* name) {
    if (std::strlen(name) != 12 || std::strncmp(name, "DALK", 4) != 0 || std::strcmp(name + 8, ".SAV") != 0)
        return false;
    for (int i = 4; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}
}  // namespace

// The kept new contents are never searched either: a second Replace would
// change them again.
bool is_work_file(const dos::ffblk& entry) {
    const char* name = entry.ff_name;
    if (std::strcmp(name, TEMP_FILE) != 0 && std::strcmp(name, RECORD_FILE) != 0 && !is_kept_name(name))
        return false;
    dos::ffblk here;
    return dos::findfirst(name, &here, 0) == 0 && here.ff_dev == entry.ff_dev && here.ff_ino == entry.ff_ino;
}

void print_work_file_notes(std::FILE* to) {
    if (!notes.empty()) std::fputs(notes.c_str(), to);
}

}  // namespace dalk
