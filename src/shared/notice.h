// How every layer tells the user something and how the program ends after
// a failure. The message box and the exits belong to the dialogue, which
// installs them at start-up; the engine and help reach them through here,
// so that no lower layer depends on the dialogue.
#pragma once

#include <string>

namespace dalk {

struct NoticeHooks {
    // The message box. subject, when not null, is the file the message is
    // about where the text does not name it; reason, when not 0, is the
    // system's error number behind a failure (errno). The box shows the
    // text alone; a line on standard error tells all three. True when the
    // user answered with a key that asks to stop (ESC, Ctrl-C).
    bool (*message)(const char* text, const char* subject, int reason) = nullptr;
    void (*exit)(int code) = nullptr;  // closes streams, clears, ends
};

void install_notice_hooks(const NoticeHooks& hooks);

// The message that ends every run that searched.
inline constexpr const char OPERATION_COMPLETED[] = "Operation completed";

// Shows the message box and waits for a key. True when the key asked to
// stop (ESC or Ctrl-C), which a run takes as ESC.
bool error(const char* message, const char* subject = nullptr, int reason = 0);
// A message in the one form the program gives every line on standard
// error: "dalk: ", the text and, when given, ": " and the file it is about,
// each without the blanks that fill a name out to its field, and ": " and
// the system's reason for an error number. Whatever came from a file or a
// name is shown as printable makes it (shared/printable.h). message_line
// returns the line (with its newline) for a message told later.
std::string message_line(const char* text, const char* subject = nullptr, int reason = 0);
void print_message_line(const char* text, const char* subject = nullptr, int reason = 0);

// End the program: exit code 0 (normal_exit) or 1 (error_exit).
[[noreturn]] void normal_exit();
[[noreturn]] void error_exit();

}  // namespace dalk
