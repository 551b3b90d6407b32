// What one file yields, as a plain value: recorded as record processing
// tells it (YieldRecorder), and told again, call for call and in the same
// order, to another consumer (replay): what the run's consumer gives from
// a replay equals what it gives told directly, so the consumer's calls are
// all a file yields; what the consumer answers at the end (a box answered
// with ESC) is the answer of the replay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_consumer.h"

namespace dalk {

struct FileYield {
    enum class Step : uint8_t {
        RECORDS_SEARCHED,
        RECORDS_CHANGED,
        RECORD_CHANGED,
        NEW_CONTENT_BEGUN,
        NEW_CONTENT,
        NEW_CONTENT_WRITTEN
    };
    // One call: its count of records, or the length of its text (the
    // record as read, a piece of the new content), and the length of the
    // record as changed; its texts lie in texts, one after another.
    struct Told {
        Step step;
        bool line;
        int64_t count;
        size_t changed_len;
    };

    const dos::ffblk* entry = nullptr;  // the walk's entry of the file
    std::vector<Told> steps;
    std::string texts;
    FileEnd end = FileEnd::DONE;
    PassedOver why = PassedOver::NONE;
    dos::Stream* file = nullptr;  // the file read, handed over at its end
};

// Records into yield what a file yields; the file's stream is kept open
// in it for the replay, and a file passed over is passed over without a
// box (the replay shows it).
class YieldRecorder final : public FileConsumer {
public:
    explicit YieldRecorder(FileYield& yield) : yield_(yield) {}

    void file_begun(const dos::ffblk& entry) override;
    void records_searched(int64_t n) override;
    void records_changed(int64_t n) override;
    void record_changed(const char* as_read, size_t read_len, const char* as_changed, size_t changed_len,
                        bool changed_is_line) override;
    void new_content_begun(dos::Stream* file) override;
    void new_content(const char* text, size_t n, bool line) override;
    void new_content_written(const char* bytes, size_t n) override;
    FileEnd file_ended(FileEnd end, PassedOver why, dos::Stream*& file) override;

private:
    FileYield& yield_;
};

// Tells to what yield recorded, the file's stream with it; how the file
// ended as to answers it.
FileEnd replay(FileYield& yield, FileConsumer& to);

}  // namespace dalk
