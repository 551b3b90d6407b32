/*
 * Locates the user's options file, reads it whole and cuts its text into options, each tagged with
 * its line number. The path from options_file goes to read_options_file, which passes the text it
 * reads to options_in. The named flag travels with the path, because it decides whether a missing
 * file is an error.
 */
#include "dialogue/options_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dos/host_file.h"
#include "shared/notice.h"

namespace dalk {

namespace {
constexpr std::string_view BLANKS = " \t\r";

std::string_view trimmed(std::string_view line) {
    size_t first = line.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    // Both ends count, hence the + 1: in " \t--x \r" the first kept index is 2 and the last 4, so
    // 3 characters stay.
    return line.substr(first, line.find_last_not_of(BLANKS) - first + 1);
}

// A variable that is set and not empty, else null.
const char* set_and_not_empty(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}
}  // namespace

// The options file's place in the user's configuration folder.
constexpr const char* IN_CONFIG_FOLDER = "dalk/options";

OptionsFile options_file() {
    // Once set, even to nothing, the variable ends the search: an empty value gives an empty path
    // with named false, which read_options_file takes as no file.
    if (const char* named = std::getenv("DALK_CONFIG")) return {named, *named != '\0'};
    const char* config = set_and_not_empty("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return {std::string(config) + '/' + IN_CONFIG_FOLDER};
    if (const char* home = set_and_not_empty("HOME")) return {std::string(home) + "/.config/" + IN_CONFIG_FOLDER};
    return {};
}

std::vector<FileOption> options_in(std::string_view text) {
    std::vector<FileOption> options;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = trimmed(text.substr(0, end));
        // A last line without an LF takes all that is left, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!line.empty() && line[0] != '#') options.push_back({number, std::string(line)});
    }
    return options;
}

bool read_options_file(const OptionsFile& file, std::vector<FileOption>& options) {
    options.clear();
    if (file.path.empty()) return true;
    std::string text;
    int fault = dos::read_host_file(file.path.c_str(), text);
    if ((fault == ENOENT || fault == ENOTDIR) && !file.named) return true;  // none there
    if (fault != 0) {
        print_message_line(file.path.c_str(), std::strerror(fault));
        return false;
    }
    options = options_in(text);
    return true;
}

}  // namespace dalk
