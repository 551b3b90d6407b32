// fnsplit: a path taken apart into drive, directory, name and extension.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "dos/dos.h"

namespace dos {

namespace {
// Stores at most room characters and a terminator; nothing after it.
void store(char* out, std::string_view part, size_t room) {
    if (!out) return;
    size_t n = std::min(part.size(), room);
    if (n) std::memcpy(out, part.data(), n);
    out[n] = 0;
}
}  // namespace

void fnsplit(const char* path, char* drive, char* dir, char* name, char* ext) {
    while (*path == ' ') ++path;
    std::string_view p(path);
    std::string_view drv;
    if (p.size() >= 2 && p[1] == ':') {
        drv = p.substr(0, 2);
        p.remove_prefix(2);
    }
    size_t sep = p.find_last_of("\\/");
    size_t start = sep == std::string_view::npos ? 0 : sep + 1;
    std::string_view last = p.substr(start);
    size_t dot = last.rfind('.');
    store(drive, drv, 2);
    store(dir, p.substr(0, start), 65);
    store(name, last.substr(0, dot), 8);
    store(ext, dot == std::string_view::npos ? std::string_view() : last.substr(dot), 4);
}

}  // namespace dos
