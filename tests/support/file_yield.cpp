/*
 * Turns a consumer's calls into a list of steps and one string of bytes, then back into calls. The
 * recorder puts lengths in the steps and appends the bytes to the string; replay walks the steps
 * with one pointer into that string. Both sides must therefore add and skip the same lengths in
 * the same order.
 */
#include "support/file_yield.h"

namespace dalk {

using Step = FileYield::Step;

// Only the address is kept, so the entry must outlive the replay, which dereferences it.
void YieldRecorder::file_begun(const dos::ffblk& entry) { yield_.entry = &entry; }

void YieldRecorder::records_searched(int64_t n) { yield_.steps.push_back({Step::RECORDS_SEARCHED, false, n, 0}); }

void YieldRecorder::records_changed(int64_t n) { yield_.steps.push_back({Step::RECORDS_CHANGED, false, n, 0}); }

void YieldRecorder::record_changed(const char* as_read, size_t read_len, const char* as_changed, size_t changed_len,
                                   bool changed_is_line) {
    // With no changed text nothing is appended below, so a length left here would push replay's
    // pointer too far.
    if (!as_changed) changed_len = 0;
    yield_.steps.push_back({Step::RECORD_CHANGED, changed_is_line, int64_t(read_len), changed_len});
    yield_.texts.append(as_read, read_len);
    if (as_changed) yield_.texts.append(as_changed, changed_len);
}

// The stream is not noted here: replay passes the one that file_ended stored.
void YieldRecorder::new_content_begun(dos::Stream*) { yield_.steps.push_back({Step::NEW_CONTENT_BEGUN, false, 0, 0}); }

void YieldRecorder::new_content(const char* text, size_t n, bool line) {
    yield_.steps.push_back({Step::NEW_CONTENT, line, int64_t(n), 0});
    yield_.texts.append(text, n);
}

void YieldRecorder::new_content_written(const char* bytes, size_t n) {
    yield_.steps.push_back({Step::NEW_CONTENT_WRITTEN, false, int64_t(n), 0});
    yield_.texts.append(bytes, n);
}

FileEnd YieldRecorder::file_ended(FileEnd end, PassedOver why, dos::Stream*& file) {
    yield_.end = end;
    yield_.why = why;
    yield_.file = file;
    // Clearing the caller's pointer marks the stream as taken over.
    file = nullptr;
    return end;
}

FileEnd replay(FileYield& yield, FileConsumer& to) {
    to.file_begun(*yield.entry);
    const char* text = yield.texts.data();
    for (const FileYield::Told& t : yield.steps) {
        switch (t.step) {
        case Step::RECORDS_SEARCHED:
            to.records_searched(t.count);
            break;
        case Step::RECORDS_CHANGED:
            to.records_changed(t.count);
            break;
        case Step::RECORD_CHANGED:
            // With count 5 and changed_len 7, the changed text starts at text + 5 and the pointer
            // then moves on by 12.
            to.record_changed(text, size_t(t.count), text + t.count, t.changed_len, t.line);
            text += t.count + int64_t(t.changed_len);
            break;
        case Step::NEW_CONTENT_BEGUN:
            to.new_content_begun(yield.file);
            break;
        case Step::NEW_CONTENT:
            to.new_content(text, size_t(t.count), t.line);
            text += t.count;
            break;
        case Step::NEW_CONTENT_WRITTEN:
            to.new_content_written(text, size_t(t.count));
            text += t.count;
            break;
        }
    }
    return to.file_ended(yield.end, yield.why, yield.file);
}

}  // namespace dalk
