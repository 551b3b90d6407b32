// Notice hooks for tests: messages are recorded (and answered without a
// window), and an exit throws instead of ending the test process.
#pragma once

#include <string>
#include <vector>

namespace test {

struct ExitCalled {
    int code;
};

// Installs the recording hooks for the lifetime of the object.
class RecordedNotices {
public:
    // With show_box, messages are also shown in the real message box (which
    // reads a key); otherwise they are only recorded.
    explicit RecordedNotices(bool show_box = false);
    ~RecordedNotices();
    std::vector<std::string> messages;
};

}  // namespace test
