/*
 * Packs the calls made of a consumer into a flat run of bytes and unpacks them one by one. The
 * writer puts down a head and then the raw texts; KeptYieldReader::next steps through the same
 * layout, so a change of field order or width has to be made on both sides. Counts gather in the
 * writer until another kind of call needs them told first, and finish must come last or the
 * remaining ones are lost.
 */
#include "engine/kept_yield.h"

#include <algorithm>
#include <cstring>

#include "dos/dos.h"

namespace dalk {

namespace {
// A call's bytes: its kind, then by kind a count (int64), or the lengths
// of its texts (uint32 each) and its flags (one byte), and the texts.
constexpr uint8_t LINE = 1, HAS_CHANGED = 2;

// Copied with memcpy because fields lie at odd offsets among the bytes, where a typed access could
// be misaligned.
template <class T>
void put(char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Returns the place after the value, so that reads can be nested in field order.
template <class T>
const char* get(const char* at, T* value) {
    std::memcpy(value, at, sizeof *value);
    return at + sizeof *value;
}
}  // namespace

// A call's head (its kind and the fields before its texts) is built here
// and appended with its texts, which are copied once, never zeroed first.
class KeptYieldWriter::Head {
public:
    explicit Head(KeptCall::Kind kind) { bytes_[n_++] = kind; }
    template <class T>
    Head& add(T value) {
        std::memcpy(bytes_ + n_, &value, sizeof value);
        n_ += sizeof value;
        return *this;
    }
    const char* begin() const { return bytes_; }
    const char* end() const { return bytes_ + n_; }

private:
    // Room for 18 bytes. The longest head built here, a changed record's, takes 1 + 4 + 4 + 1 =
    // 10; add does not test the room, so a longer head needs this raised.
    char bytes_[1 + 2 * sizeof(uint32_t) + 1 + sizeof(int64_t)];
    size_t n_ = 0;
};

void KeptYieldWriter::append(const Head& head, const char* a, size_t a_len, const char* b, size_t b_len) {
    // Noted before the insert, when the size is still the offset where this call will begin. Any
    // other kind sets SIZE_MAX, so later content starts a call of its own.
    last_content_ = *head.begin() == KeptCall::CONTENT ? kept_.size() : SIZE_MAX;
    kept_.insert(kept_.end(), head.begin(), head.end());
    if (a_len) kept_.insert(kept_.end(), a, a + a_len);
    if (b_len) kept_.insert(kept_.end(), b, b + b_len);
}

// A count of zero leaves no call behind.
void KeptYieldWriter::tell_counts() {
    if (searched_) append(Head(KeptCall::SEARCHED).add(searched_));
    if (changed_) append(Head(KeptCall::CHANGED).add(changed_));
    searched_ = changed_ = 0;
}

void KeptYieldWriter::finish() { tell_counts(); }

void KeptYieldWriter::records_searched(int64_t n) { searched_ += n; }

void KeptYieldWriter::records_changed(int64_t n) { changed_ += n; }

void KeptYieldWriter::text_dropped(int dropped) {
    tell_counts();
    append(Head(KeptCall::TEXT_DROPPED).add(int64_t(dropped)));
}

// Without its texts, a changed record after the first is counted only.
void KeptYieldWriter::record_changed(const char* as_read, size_t read_len, const char* as_changed, size_t changed_len,
                                     bool changed_is_line) {
    if (!with_texts_ && told_changed_) {
        ++changed_;
        return;
    }
    // Only the lengths are cleared: as_changed still sets HAS_CHANGED, so the reader can tell a
    // null changed text from an empty one.
    if (!with_texts_) read_len = changed_len = 0;
    tell_counts();
    told_changed_ = true;
    append(Head(KeptCall::RECORD_CHANGED)
               .add(uint32_t(read_len))
               .add(uint32_t(changed_len))
               .add(uint8_t((changed_is_line ? LINE : 0) | (as_changed ? HAS_CHANGED : 0))),
           as_read, read_len, as_changed, changed_len);
}

void KeptYieldWriter::new_content_begun(dos::Stream*) {
    tell_counts();
    append(Head(KeptCall::CONTENT_BEGUN));
}

// The pieces that follow each other are kept as one, as the stream writes
// them.
void KeptYieldWriter::new_content(const char* text, size_t n, bool) {
    if (!text_) {
        new_content_written(text, n);
        return;
    }
    // Half the buffer is taken at a time, as a text stream may write one byte as two (LF as
    // CR-LF). 100000 bytes go as 65536 and then 34464.
    thread_local char written[size_t(2) << 16];
    for (size_t at = 0; at < n;) {
        const size_t piece = std::min(n - at, sizeof written / 2);
        new_content_written(written, size_t(dos::text_written(text + at, piece, written) - written));
        at += piece;
    }
}

void KeptYieldWriter::new_content_written(const char* bytes, size_t n) {
    if (last_content_ == SIZE_MAX) {
        append(Head(KeptCall::CONTENT).add(uint32_t(n)), bytes, n);
        return;
    }
    // Skips the kind byte to reach the length. With 5 bytes kept and 3 more coming, the length
    // becomes 8 and the new bytes go at the end, which is right only while this call is the last
    // one kept. The pointer is used before the insert, which may move the vector.
    char* head = kept_.data() + last_content_ + 1;
    uint32_t before;
    get(head, &before);
    put(head, uint32_t(before + n));
    kept_.insert(kept_.end(), bytes, bytes + n);
}

// The texts handed out point into the kept bytes, so the vector must stay unchanged while they are
// in use.
bool KeptYieldReader::next(KeptCall* call) {
    if (at_ == end_) return false;
    *call = KeptCall{KeptCall::Kind(*at_++)};
    switch (call->kind) {
    case KeptCall::SEARCHED:
    case KeptCall::CHANGED:
    case KeptCall::TEXT_DROPPED:
        at_ = get(at_, &call->n);
        break;
    case KeptCall::RECORD_CHANGED: {
        uint32_t read_len, changed_len;
        uint8_t flags;
        at_ = get(get(get(at_, &read_len), &changed_len), &flags);
        call->text = at_;
        call->len = read_len;
        // The changed text lies directly behind the one read: with lengths 10 and 12 it starts at
        // 10, and the next call at 22.
        call->changed = flags & HAS_CHANGED ? at_ + read_len : nullptr;
        call->changed_len = changed_len;
        call->line = flags & LINE;
        at_ += read_len + changed_len;
        break;
    }
    case KeptCall::CONTENT_BEGUN:
        break;
    case KeptCall::CONTENT: {
        uint32_t n;
        at_ = get(at_, &n);
        call->text = at_;
        call->len = n;
        at_ += n;
        break;
    }
    }
    return true;
}

}  // namespace dalk
