// What a file, or a part of a large one, yields when a thread that reads
// ahead processes its records: the calls record processing makes of its
// consumer between the file's beginning and its end (records searched and
// changed, the new content begun and its pieces), in their order, kept as
// bytes in the vector that the read ahead hands to the walk, and then told
// by the walk to the run's consumer as reading the file there would have
// told them. With them, last, how the text rules would cut the bytes read
// (dos::ftext_dropped), where a rewrite asks for it.
//
// Counts of records searched and changed are told together before the
// next call that may need them (a changed record with its texts, the new
// content begun) and at the end; the pieces of new content that follow
// each other are kept as one. Without texts (a run whose audit trail
// takes none) a changed record after the first is only counted. What the
// consumer writes is thus written as reading the file would write it; only
// the panel's counts move in larger steps, as they do a span at a time.
// The new content is kept as its stream writes it (CONTENT: for
// FileConsumer::new_content_written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/file_consumer.h"

namespace dalk {

// One call kept.
struct KeptCall {
    enum Kind : char { SEARCHED, CHANGED, RECORD_CHANGED, CONTENT_BEGUN, CONTENT, TEXT_DROPPED };
    Kind kind;
    int64_t n = 0;               // SEARCHED, CHANGED: the records; TEXT_DROPPED: what was dropped
    const char* text = nullptr;  // RECORD_CHANGED: as read; CONTENT: the bytes
    size_t len = 0;
    const char* changed = nullptr;  // RECORD_CHANGED: as changed (null in Search)
    size_t changed_len = 0;
    bool line = false;  // RECORD_CHANGED: changed_is_line
};

// Keeps the calls in kept, after what it holds.
class KeptYieldWriter final : public FileConsumer {
public:
    // text: the new content is written by a text stream, whose rules its
    // pieces are kept with (dos::text_written).
    KeptYieldWriter(std::vector<char>& kept, bool with_texts, bool text)
        : kept_(kept), with_texts_(with_texts), text_(text) {}

    size_t size() const { return kept_.size(); }
    void text_dropped(int dropped);
    // The counts not told yet: after the last call.
    void finish();

    void file_begun(const dos::ffblk&) override {}
    void records_searched(int64_t n) override;
    void records_changed(int64_t n) override;
    void record_changed(const char* as_read, size_t read_len, const char* as_changed, size_t changed_len,
                        bool changed_is_line) override;
    void new_content_begun(dos::Stream*) override;
    void new_content(const char* text, size_t n, bool line) override;
    void new_content_written(const char* bytes, size_t n) override;
    FileEnd file_ended(FileEnd end, PassedOver, dos::Stream*&) override { return end; }

private:
    class Head;
    void append(const Head& head, const char* a = nullptr, size_t a_len = 0, const char* b = nullptr,
                size_t b_len = 0);

    void tell_counts();

    std::vector<char>& kept_;
    const bool with_texts_;
    const bool text_;
    int64_t searched_ = 0, changed_ = 0;  // not told yet
    bool told_changed_ = false;           // a changed record is kept
    size_t last_content_ = SIZE_MAX;      // where the last call kept begins, when it is CONTENT
};

// The calls kept, one after another.
class KeptYieldReader {
public:
    explicit KeptYieldReader(std::span<const char> kept) : at_(kept.data()), end_(kept.data() + kept.size()) {}
    // The next call in *call; false after the last.
    bool next(KeptCall* call);

private:
    const char* at_;
    const char* end_;
};

}  // namespace dalk
