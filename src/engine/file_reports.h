// The run's consumer of what each file yields: everything a user or a file
// sees of it. The panel counts and shows it, the audit trail takes its name
// at its first changed record and its changed records, the work file its
// new content, which is copied back over the file in Replace (or, in
// Simulate with a diff, shown as the copy-back would show it); the undo
// journal and the diff are told, and a file passed over is told in its box
// (or counted for the run's end) and in the audit trail. Made by the walk
// once a run.
#pragma once

#include <cstdint>

#include "engine/file_consumer.h"
#include "engine/record.h"

namespace dalk {

extern int16_t FIRST_FILE;  // 1 until the current file's name is in the audit trail

class FileReports final : public FileConsumer {
public:
    explicit FileReports(const RunSettings& run) : run_(run) {}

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
    FileEnd pass_over(PassedOver why, dos::Stream*& file);

    const RunSettings& run_;
    const dos::ffblk* entry_ = nullptr;  // the walk's entry of the current file
};

}  // namespace dalk
