// How every layer tells the user something and how the program ends after
// a failure. The message box and the exits belong to the dialogue, which
// installs them at start-up; the engine and help reach them through here,
// so that no lower layer depends on the dialogue.
#pragma once

namespace dalk {

struct NoticeHooks {
    void (*message)(const char* text) = nullptr;  // the message box
    void (*exit)(int code) = nullptr;             // closes streams, clears, ends
};

void install_notice_hooks(const NoticeHooks& hooks);

// Shows the message box and waits for a key.
void error(const char* message);
// End the program: exit code 0 (normal_exit) or 1 (error_exit).
[[noreturn]] void normal_exit();
[[noreturn]] void error_exit();

}  // namespace dalk
