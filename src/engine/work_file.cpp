#include "engine/work_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/failure.h"
#include "engine/record.h"
#include "engine/walk_state.h"
#include "dos/process_signals.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"
#include "shared/text_box.h"

namespace dalk {

namespace {
void open_box() {
    char text[PATH_SIZE + 16];
    std::snprintf(text, sizeof text, "Updating: %s", PATH_FILE);
    open_text_box(16, text);
    kit::screen_show();  // the copy that follows may take long: show the box now
}

// Renames the work file to the first free DALKnnnn.SAV (a rename never
// replaces a file: EACCES when the name is taken); its new name goes into
// saved. False when no name could be had.
bool keep_work_file(char* saved, size_t size) {
    for (int i = 1; i <= 9999; ++i) {
        std::snprintf(saved, size, "DALK%04d.SAV", i);
        if (dos::rename(TEMP_FILE, saved) == 0) return true;
        if (errno != EACCES) break;
    }
    std::snprintf(saved, size, "%s", TEMP_FILE);
    return false;
}

// The file was emptied and not refilled: the new content is kept and the
// user told where, before the error exit.
[[noreturn]] void fail_emptied(const char* reason) {
    close_stream(IN);
    close_stream(OUT);
    char saved[16];
    bool kept = keep_work_file(saved, sizeof saved);
    dos::signals::release();
    error(reason);
    fail(compose_msg(kept ? "New content kept in:" : "New content left in:", saved));
}
}  // namespace

// "wx" removes a left-over work file and creates the new one exclusively.
// When something else stands under the name (a symbolic link), it is
// removed, as each form removes it, and never followed.
// With line ends kept it is written as bytes, each record with its own
// line end.
void create_work_file() {
    const char* mode = KEEP_ENDS ? "wxb" : "wx";
    OUT = dos::fopen(TEMP_FILE, mode);
    if (!OUT && dos::unlink(TEMP_FILE) == 0) OUT = dos::fopen(TEMP_FILE, mode);
    if (!OUT) fail_on("Unable to create:", TEMP_FILE);
}

// The work file holds text-mode output only (CR-LF line ends, no lone CR,
// no Ctrl-Z), so copying its bytes in blocks gives exactly the bytes that a
// copy record by record through two text streams would give; with line
// ends kept, it holds the new file's bytes as they are. Only the file
// that was read is emptied, and only as it was read: a file gone, replaced
// or changed since it was opened (grown, cut, written) fails as one that
// cannot be opened for writing, untouched.
void copy_file_back() {
    open_box();
    dos::signals::hold();
    IN = dos::fopen(TEMP_FILE, "rb");
    if (!IN) {
        dos::signals::release();
        fail_on("Unable to open:", TEMP_FILE);
    }
    OUT = dos::frewrite_found(&FFBLK[BLK], "wb", READ_STAMP);
    if (!OUT) {
        dos::signals::release();
        fail_on("Unable to create:", PATH_FILE);
    }
    for (;;) {
        size_t n = dos::fread(BFR, 1, sizeof BFR, IN);
        if (n == 0) {
            if (dos::ferror(IN)) fail_emptied(compose_msg("Unable to read:", TEMP_FILE));
            break;
        }
        if (dos::fwrite_text(BFR, n, OUT) < 0) fail_emptied("Write failed updating file");
    }
    close_stream(IN);
    if (close_stream(OUT) == EOF) fail_emptied("Write failed updating file");
    dos::signals::release();
    kit::WCLOSE();
}

}  // namespace dalk
