/*
 * Sends messages and exits to the latest RecordedNotices through file-level variables, as the hook
 * functions receive no object.
 */
#include "support/notices.h"

#include "dialogue/exits.h"
#include "dialogue/message_box.h"
#include "shared/notice.h"

namespace test {

namespace {
RecordedNotices* active = nullptr;
bool box = false;

bool record(const char* text, const char*, int) {
    if (active) active->messages.emplace_back(text);
    if (box) dalk::message_box(text);
    return false;
}

void throw_exit(int code) {
    // Must come before the throw, which leaves the function.
    dalk::close_down();
    throw ExitCalled{code};
}
}  // namespace

RecordedNotices::RecordedNotices(bool show_box) {
    active = this;
    box = show_box;
    dalk::install_notice_hooks({record, throw_exit});
}

RecordedNotices::~RecordedNotices() {
    // Cleared so that record cannot reach a destroyed object.
    active = nullptr;
    dalk::install_notice_hooks({});
}

}  // namespace test
