/*
 * Passes messages and program ends to the functions held in one shared hooks record, and builds
 * the line for standard error. Until a message hook is installed, error shows nothing and returns
 * false.
 */
#include "shared/notice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/printable.h"

namespace dalk {

namespace {
NoticeHooks hooks;

// The length of a text without its trailing blanks.
size_t unpadded(const char* text) {
    // Only blanks at the end go: "A B.TXT  " counts 7, and a text all of blanks counts 0.
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

[[noreturn]] void end_program(int code) {
    // Should the hook return, std::exit still ends the program with the same code, as noreturn
    // demands.
    if (hooks.exit) hooks.exit(code);
    std::exit(code);
}
}  // namespace

void install_notice_hooks(const NoticeHooks& h) { hooks = h; }

bool error(const char* message, const char* subject, int reason) {
    return hooks.message && hooks.message(message, subject, reason);
}

std::string message_line(const char* text, const char* subject, int reason) {
    std::string line = "dalk: ";
    line += printable({text, unpadded(text)});
    if (subject) {
        line += ": ";
        line += printable({subject, unpadded(subject)});
    }
    if (reason != 0) {
        line += ": ";
        line += std::strerror(reason);
    }
    line += '\n';
    return line;
}

void print_message_line(const char* text, const char* subject, int reason) {
    std::fputs(message_line(text, subject, reason).c_str(), stderr);
}

void normal_exit() { end_program(0); }
void error_exit() { end_program(1); }

}  // namespace dalk
