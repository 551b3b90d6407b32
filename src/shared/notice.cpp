/*
 * Passes messages and program exits to the installed hooks and builds the lines for standard
 * error. The hooks start out null, and each call through them tests for that first.
 */
#include "shared/notice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dalk {

namespace {
NoticeHooks hooks;

// The length of a text without its trailing blanks.
size_t unpadded(const char* text) {
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

[[noreturn]] void end_program(int code) {
    // The hook may return; std::exit then still ends the program, which keeps the noreturn
    // promise.
    if (hooks.exit) hooks.exit(code);
    std::exit(code);
}
}  // namespace

void install_notice_hooks(const NoticeHooks& h) { hooks = h; }

bool error(const char* message, const char* subject) {
    // With no hook nothing is shown and the result is false, as if no stop key was pressed.
    return hooks.message && hooks.message(message, subject);
}

std::string message_line(const char* text, const char* subject) {
    std::string line = "dalk: ";
    line.append(text, unpadded(text));
    if (subject) {
        line += ": ";
        line.append(subject, unpadded(subject));
    }
    line += '\n';
    return line;
}

void print_message_line(const char* text, const char* subject) {
    std::fputs(message_line(text, subject).c_str(), stderr);
}

void normal_exit() { end_program(0); }
void error_exit() { end_program(1); }

}  // namespace dalk
