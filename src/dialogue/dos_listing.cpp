#include "dialogue/dos_listing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/dos.h"
#include "shared/notice.h"
#include "shared/printable.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
// DOS's letters for the attribute bits, '-' where a bit is clear.
void attribute_letters(uint8_t a, char out[6]) {
    const struct { uint8_t bit; char letter; } BITS[] = {
        {dos::FA_RDONLY, 'R'}, {dos::FA_HIDDEN, 'H'}, {dos::FA_SYSTEM, 'S'},
        {dos::FA_DIREC, 'D'}, {dos::FA_ARCH, 'A'}};
    for (int i = 0; i < 5; ++i) out[i] = (a & BITS[i].bit) ? BITS[i].letter : '-';
    out[5] = '\0';
}

int not_found(const char* dos_path) {
    print_message_line(dos_path, std::strerror(errno));
    return 1;
}

// The path as a run takes it from Path For Files: without its trailing
// backslashes (a path of backslashes only is the current directory), and
// searched as the path, a backslash and "*.*", so that a drive alone
// ("C:") is its root.
std::string as_walked(const char* dos_path) {
    std::string path(dos_path);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    if (path.size() == 2 && path[1] == ':') path += '\\';
    return path;
}
}  // namespace

int list_names(const char* dos_path) {
    const std::string walked = as_walked(dos_path);
    char pattern[PATH_SIZE];
    bool ends_dir = walked.empty() || walked.back() == '\\' || walked.back() == '/';
    std::snprintf(pattern, sizeof pattern, "%s%s*.*", walked.c_str(), ends_dir ? "" : "\\");
    dos::ffblk entry;
    int found = dos::findfirst(pattern, &entry, dos::FA_DIREC | dos::FA_HIDDEN | dos::FA_SYSTEM);
    // Every directory but the root lists "." at least, so finding nothing
    // means no directory (or the root of an empty file system).
    if (found != 0) {
        int why = errno;
        char real[PATH_SIZE];
        if (why == ENOENT && dos::real_path(walked.c_str(), real, sizeof real)) {
            if (std::strcmp(real, "/") == 0) return 0;  // an empty root
            why = ENOTDIR;
        }
        errno = why;
        return not_found(dos_path[0] ? dos_path : ".");
    }
    for (; found == 0; found = dos::findnext(&entry)) {
        if (entry.ff_name[0] == '.') continue;  // "." and ".."
        char attributes[6];
        attribute_letters(entry.ff_attrib, attributes);
        std::printf("%-12s  %s  %10ld  %s\n", entry.ff_name, attributes, static_cast<long>(entry.ff_fsize),
                    printable(dos::ff_real(&entry)).c_str());
    }
    return 0;
}

int print_real_path(const char* dos_path) {
    char real[PATH_SIZE];
    if (!dos::real_path(as_walked(dos_path).c_str(), real, sizeof real)) return not_found(dos_path);
    std::printf("%s\n", printable(real).c_str());
    return 0;
}

}  // namespace dalk
