#include "engine/work_file.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/held_file.h"
#include "dos/process_signals.h"
#include "engine/failure.h"
#include "engine/record.h"
#include "engine/run_records.h"
#include "kit/screen.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"
#include "shared/text_box.h"

namespace dalk {

const char RECORD_FILE[9] = "DALK.REC";

namespace {

dos::HeldFile work;    // this run's work file, while it has one
dos::HeldFile record;  // its record, made with it
bool copy_back_told = false;  // the record tells of a copy-back under way
std::string notes;     // for standard error at the end

// A record's size: its text, filled out with blanks.
constexpr size_t RECORD_ROOM = 3 * PATH_SIZE;

// The first line of every record: the work file it was made with.
std::string identity_of(const dos::HeldFile& file) {
    char line[96];
    std::snprintf(line, sizeof line, "DALK work file %s: device %" PRIu64 ", inode %" PRIu64 "\n", TEMP_FILE,
                  file.dev(), file.ino());
    return line;
}

// Where a record's text goes on after that line; 0 when it has none.
size_t after_identity(const std::string& text) {
    static const char head[] = "DALK work file ";
    if (text.compare(0, sizeof head - 1, head) != 0) return 0;
    const size_t end = text.find('\n');
    return end == std::string::npos ? 0 : end + 1;
}

// Whether a record was made with that very file. The two lie in one
// directory, so its inode tells; the device number is not compared, as it
// may be another after a restart (after a power cut, when a record matters
// most).
bool names_file(const std::string& text, const dos::HeldFile& file) {
    unsigned long long dev = 0, ino = 0;
    return after_identity(text) > 0 &&
           std::sscanf(text.c_str(), "DALK work file %*[^:]: device %llu, inode %llu", &dev, &ino) == 2 &&
           ino == file.ino();
}

// A record that is blank after that line (or empty) tells of no copy-back.
bool tells_nothing(const std::string& text) {
    return text.size() <= RECORD_ROOM && text.find_first_not_of(' ', after_identity(text)) == std::string::npos;
}

// The record's whole text: the line of its work file, then told (n bytes),
// filled out with blanks.
bool put_record(const char* told, size_t n) {
    char text[RECORD_ROOM];
    const std::string id = identity_of(work);
    const size_t at = std::min(id.size(), RECORD_ROOM);
    std::memcpy(text, id.data(), at);
    n = std::min(n, RECORD_ROOM - at);
    std::memcpy(text + at, told, n);
    std::memset(text + at + n, ' ', RECORD_ROOM - at - n);
    return record.write_start(text, RECORD_ROOM) == 0;
}

// When a copy-back ends the record is written over with blanks after its
// first line rather than emptied: its space is kept for the next one, not
// freed and taken again.
int blank_record() {
    if (!record.held()) return 0;
    if (!put_record("", 0)) return -1;
    copy_back_told = false;
    return 0;
}

// A DALKnnnn name of that extension (n from 1 to 9999).
void numbered_name(char* name, size_t size, int n, const char* ext) {
    std::snprintf(name, size, "DALK%04d.%s", n, ext);
}

// The record, made with the work file and named only once it names it:
// DALK.REC, or where that name is taken (by anything: an entry planted
// there neither receives the record nor stops the run) the first free
// DALKnnnn.REC. False with errno set when none can be made.
bool make_record() {
    record.let_go();
    copy_back_told = false;
    for (int i = 0; i <= 9999; ++i) {
        char name[16];
        if (i == 0) std::snprintf(name, sizeof name, "%s", RECORD_FILE);
        else numbered_name(name, sizeof name, i, "REC");
        if (record.make(name) == 0 && put_record("", 0) && record.give_name() == 0) return true;
        const int why = errno;
        record.remove();
        errno = why;
        if (why != EEXIST) return false;
    }
    return false;
}

// The work file and its record: the file made, its record named, then the
// file named, so that no work file of this program stands without the
// record that makes it known as one. The name that could not be made, or
// null.
const char* make_work_file() {
    if (work.make(TEMP_FILE) != 0) return TEMP_FILE;
    const char* failed = !make_record() ? RECORD_FILE : work.give_name() != 0 ? TEMP_FILE : nullptr;
    if (failed) {
        const int why = errno;
        remove_work_file();
        errno = why;
    }
    return failed;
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
        numbered_name(saved, size, i, "SAV");
        if (file.move_to(saved) == 0) return true;
        if (errno != EEXIST) break;
    }
    std::snprintf(saved, size, "%s", file.name());
    return false;
}

// The copy-back's own streams: the file being rewritten, and the work
// file read back when its new content is not in memory whole. Each way out
// closes them, a failure before its message and the error exit.
struct CopyStreams {
    dos::Stream* file = nullptr;
    dos::Stream* content = nullptr;
};

// The file was emptied and is not as it should be: its new content is
// kept and the first message says where, before the error exit. With a
// name, the message names the file too (else a line on standard error
// does). reason: the system's error number behind it (errno at the call
// unless given).
[[noreturn]] void keep_new_content(CopyStreams& streams, const char* what, const char* name = nullptr,
                                   int reason = errno) {
    char why[sizeof MSG];  // the text may stand in MSG
    std::snprintf(why, sizeof why, "%s", what);
    close_stream(streams.content);
    close_stream(streams.file);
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
    fail_after_emptying(MSG, name ? nullptr : PATH_FILE, reason);
}

// A failure before the file was emptied: it is as it was, and the record
// tells of nothing again.
[[noreturn]] void fail_untouched(CopyStreams& streams, const char* text, const char* name, int reason = errno) {
    close_stream(streams.file);
    close_stream(streams.content);
    blank_record();
    dos::signals::release();
    fail_on(text, name, reason);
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
// (and the work file's) before the file is emptied; blanked when a
// copy-back ends.
bool write_record(const dos::ffblk& entry, bool sync) {
    if ((!record.held() || !record.named()) && !make_record()) return false;
    char real[PATH_SIZE];
    dos::found_host_path(&entry, real, sizeof real);
    std::string dos_path = PATH_FILE;
    while (!dos_path.empty() && dos_path.back() == ' ') dos_path.pop_back();
    char text[RECORD_ROOM];
    int n = std::snprintf(text, sizeof text,
                          "DALK is rewriting a file; its complete new content is in %s.\n"
                          "DOS path: %s\nReal path: %s\nSize: %" PRId64 "\nModified: %" PRId64 ".%09" PRId64 "\n",
                          work.name(), dos_path.c_str(), real, READ_STAMP.size,
                          READ_STAMP.mtime_ns / 1000000000, READ_STAMP.mtime_ns % 1000000000);
    if (n < 0) return false;
    copy_back_told = true;
    return put_record(text, std::min(size_t(n), sizeof text - 1)) && (!sync || record.sync(true) == 0);
}

// The DOS path a record names, or "" when it names none.
std::string recorded_path(const std::string& text) {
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
    // before the record of it was blanked.
    if (!work.held() || !work.named()) {
        remove_work_file();  // a work file that lost its name is no longer used
        const char* failed = make_work_file();
        if (failed == TEMP_FILE && errno == EEXIST) {
            // Left there since the form was shown: kept, unless a running
            // DALK holds it.
            keep_left_over_work_files();
            failed = make_work_file();
        }
        if (failed) fail_on("Unable to create:", failed);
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
// then: the work file is not read again. A longer one is copied in
// blocks, and the file is compared with the work file afterwards. The file
// is emptied only as it was read, and written from then on at its end
// (dos::fempty), so that what another program writes to it meanwhile is
// never written over but found by the comparison: "Changed during
// update", its new content kept.
void copy_file_back(const dos::ffblk& entry) {
    open_box();
    dos::signals::hold();
    CopyStreams streams;
    dos::Stream*& file = streams.file;
    dos::Stream*& content = streams.content;
    file = dos::frewrite_found(&entry, "wb", READ_STAMP);
    if (!file) fail_untouched(streams, "Unable to create:", PATH_FILE);
    // The new content as far as it fits: whole when it is shorter than
    // SYNC_FROM, and size is then its size. It mostly is there still, as
    // the work file's stream wrote it; else it is read back.
    long size = work.in_buffer();
    if (size < 0) size = work.read_start(carried, sizeof carried);
    if (size < 0) fail_untouched(streams, "Unable to read:", TEMP_FILE);
    const bool sync = worth_syncing(size);
    // A long copy-back waits for the disk: its box is on the terminal first.
    if (sync) kit::screen_show();
    content = sync ? work.stream("rb") : nullptr;
    if ((sync && (!content || work.sync(false) != 0)) || !write_record(entry, sync))
        fail_untouched(streams, "Unable to create:", RECORD_FILE);
    note_rewrite(file, carried, size, content, sync);
    // Changed since it was read (or not to be emptied at all): left as it is.
    if (dos::fempty(file) != 0) fail_untouched(streams, "Unable to create:", PATH_FILE);
    int same;
    if (!sync) {
        if (dos::fwrite_text(carried, size_t(size), file) != 0) keep_new_content(streams, "Write failed updating file");
        same = dos::fcompare_bytes(file, carried, size_t(size));
    } else {
        for (;;) {
            // Each block a refresh as the period allows: a terminal resized
            // during a long copy is drawn anew.
            kit::notify_display();
            long n = dos::fcopy(content, file, COPY_BLOCK);
            if (n > 0) continue;
            if (n < 0 && !dos::ferror(content)) keep_new_content(streams, "Write failed updating file");
            if (dos::ferror(content)) keep_new_content(streams, compose_msg("Unable to read:", TEMP_FILE));
            break;
        }
        // What the file holds now, against what was written.
        same = dos::fcompare(file, content);
    }
    if (same < 0 || (sync && dos::fsync_data(file) != 0)) keep_new_content(streams, "Write failed updating file");
    close_stream(content);
    if (close_stream(file) == EOF) keep_new_content(streams, "Write failed updating file");
    if (same != 0) keep_new_content(streams, "Changed during update", PATH_FILE, 0);
    blank_record();
    note_rewritten();
    dos::signals::release();
    kit::WCLOSE();
}

void show_new_content(dos::Stream* file) {
    long size = work.in_buffer();
    if (size < 0) size = work.read_start(carried, sizeof carried);
    if (size < 0) fail_on("Unable to read:", TEMP_FILE);
    dos::Stream* whole = worth_syncing(size) ? work.stream("rb") : nullptr;
    if (worth_syncing(size) && !whole) fail_on("Unable to read:", TEMP_FILE);
    note_rewrite(file, carried, size, whole, false);
    close_stream(whole);
}

void remove_work_file() {
    work.remove();
    record.remove();
}

void let_go_of_work_files() {
    if (!copy_back_told) {
        remove_work_file();
        return;
    }
    work.let_go();
    record.let_go();
}

namespace {
// DALKnnnn.<ext>: a kept new content (SAV), a record under a further name
// (REC).
bool is_numbered_name(const char* name, const char* ext) {
    if (std::strlen(name) != 12 || std::strncmp(name, "DALK", 4) != 0 || name[8] != '.' ||
        std::strcmp(name + 9, ext) != 0)
        return false;
    for (int i = 4; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

bool is_record_name(const char* name) {
    return std::strcmp(name, RECORD_FILE) == 0 || is_numbered_name(name, "REC");
}

// The records in the current directory, by name.
std::vector<std::string> record_names() {
    std::vector<std::string> names;
    dos::ffblk blk;
    for (int found = dos::findfirst("DALK*.REC", &blk, 0); found == 0; found = dos::findnext(&blk))
        if (is_record_name(blk.ff_name)) names.emplace_back(blk.ff_name);
    return names;
}

// A message box, and a line on standard error at the end.
void tell(const char* text) {
    notes += message_line(text);
    error(text);
}

// An entry under one of the work files' names that is another user's is
// neither taken for the user's own nor touched: the user is told so, once
// a session.
void tell_of_others(const char* name) {
    compose_msg("Another user's file left as it is:", name);
    if (notes.find(message_line(MSG)) == std::string::npos) tell(MSG);
}

// Takes over a left-over of that name; what it cannot take is told of when
// it is another user's. 0 when taken; -1 with errno set as by take_over.
int take_left_over(dos::HeldFile& file, const char* name) {
    if (file.take_over(name) == 0) return 0;
    const int why = errno;
    if (why == EPERM) tell_of_others(name);
    errno = why;
    return -1;
}
}  // namespace

// A left-over is this program's when a record names it. Only its record
// tells whether it is the one whole copy of a file's new content: then it
// is kept; else (a run that ended, was killed or failed before a copy-back
// emptied its file) it holds nothing that its file does not, and it goes
// with its record. A DALK.TMP that no record names may be anybody's: it is
// kept whatever it holds.
void keep_left_over_work_files() {
    remove_work_file();
    dos::HeldFile left_work;
    // Anything of the user's but a regular file under the name (a planted
    // link) is no work file: it goes, as the name must be free. A work file
    // that a running DALK holds stays as it is.
    if (take_left_over(left_work, TEMP_FILE) != 0 && errno == EACCES) dos::unlink(TEMP_FILE);
    for (const std::string& name : record_names()) {
        dos::HeldFile left_record;
        if (take_left_over(left_record, name.c_str()) != 0) continue;
        const std::string text = left_record.content(RECORD_ROOM + 1);
        const bool its_own = left_work.held() && names_file(text, left_work);
        if (tells_nothing(text)) {
            left_record.remove();
            if (its_own) left_work.remove();
            continue;
        }
        if (its_own) {
            char saved[16];
            bool kept = keep(left_work, saved, sizeof saved);
            left_work.let_go();
            std::snprintf(MSG, sizeof MSG, "Update may be incomplete, new content %s %s: %s",
                          kept ? "kept in" : "left in", saved, recorded_path(text).c_str());
            if (kept) left_record.remove();
        } else {
            // The work file of a copy-back that did not end is gone: the
            // user can only be told which file may be cut short.
            std::snprintf(MSG, sizeof MSG, "Update may be incomplete: %s", recorded_path(text).c_str());
            left_record.remove();
        }
        tell(MSG);
    }
    if (left_work.held()) {
        char saved[16];
        bool kept = keep(left_work, saved, sizeof saved);
        std::snprintf(MSG, sizeof MSG, "Left-over work file %s: %s", kept ? "kept in" : "left in", saved);
        tell(MSG);
    }
}

// A work file or a record that a running DALK holds (this one included) is
// never searched, wherever the walk meets it: only entries of those names
// are looked at. In the current directory nothing of those names is, nor a
// kept new content, which a second Replace would change again.
bool is_work_file(const dos::ffblk& entry) {
    const char* name = entry.ff_name;
    const bool held_kind = std::strcmp(name, TEMP_FILE) == 0 || is_record_name(name);
    if (!held_kind && !is_numbered_name(name, "SAV")) return false;
    if (held_kind && dos::held_by_a_program(&entry)) return true;
    dos::ffblk here;
    return dos::findfirst(name, &here, 0) == 0 && here.ff_dev == entry.ff_dev && here.ff_ino == entry.ff_ino;
}

void print_work_file_notes(std::FILE* to) {
    if (!notes.empty()) std::fputs(notes.c_str(), to);
}

void reset_work_files() {
    work.let_go();
    record.let_go();
    copy_back_told = false;
    notes.clear();
}

}  // namespace dalk
