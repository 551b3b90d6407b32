#include "engine/kept_yield.h"

#include <cstring>

namespace dalk {

namespace {
// A call's bytes: its kind, then by kind a count (int64), or the lengths
// of its texts (uint32 each) and its flags (one byte), and the texts.
constexpr uint8_t LINE = 1, HAS_CHANGED = 2;

template <class T>
void put(char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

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
    char bytes_[1 + 2 * sizeof(uint32_t) + 1 + sizeof(int64_t)];
    size_t n_ = 0;
};

void KeptYieldWriter::append(const Head& head, const char* a, size_t a_len, const char* b, size_t b_len) {
    last_searched_ = *head.begin() == KeptCall::SEARCHED ? kept_.size() : SIZE_MAX;
    kept_.insert(kept_.end(), head.begin(), head.end());
    if (a_len) kept_.insert(kept_.end(), a, a + a_len);
    if (b_len) kept_.insert(kept_.end(), b, b + b_len);
}

void KeptYieldWriter::records_searched(int64_t n) {
    if (last_searched_ != SIZE_MAX) {
        int64_t before;
        get(kept_.data() + last_searched_ + 1, &before);
        put(kept_.data() + last_searched_ + 1, before + n);
        return;
    }
    append(Head(KeptCall::SEARCHED).add(n));
}

void KeptYieldWriter::records_changed(int64_t n) { append(Head(KeptCall::CHANGED).add(n)); }

void KeptYieldWriter::text_dropped(int dropped) { append(Head(KeptCall::TEXT_DROPPED).add(int64_t(dropped))); }

void KeptYieldWriter::record_changed(const char* as_read, size_t read_len, const char* as_changed, size_t changed_len,
                                     bool changed_is_line) {
    if (!with_texts_) read_len = changed_len = 0;
    append(Head(KeptCall::RECORD_CHANGED)
               .add(uint32_t(read_len))
               .add(uint32_t(changed_len))
               .add(uint8_t((changed_is_line ? LINE : 0) | (as_changed ? HAS_CHANGED : 0))),
           as_read, read_len, as_changed, changed_len);
}

void KeptYieldWriter::new_content_begun(dos::Stream*) { append(Head(KeptCall::CONTENT_BEGUN)); }

void KeptYieldWriter::new_content(const char* text, size_t n, bool line) {
    append(Head(KeptCall::CONTENT).add(uint32_t(n)).add(uint8_t(line ? LINE : 0)), text, n);
}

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
        uint8_t flags;
        at_ = get(get(at_, &n), &flags);
        call->text = at_;
        call->len = n;
        call->line = flags & LINE;
        at_ += n;
        break;
    }
    }
    return true;
}

}  // namespace dalk
