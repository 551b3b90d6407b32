#include <cstring>

#include "help/help.h"
#include "platform/dos.h"
#include "shared/notice.h"

namespace dalk {

char HLPNAME[128];

namespace {
constexpr char HELP_FILE[] = "DALK.HLP";
constexpr unsigned READ_ONLY = 1;

// The program's directory with its trailing backslash, followed by
// "DALK.HLP". A path without a backslash has no directory part, so the
// name alone is used (the current directory). When the program's path
// cannot be had, or it or the help file's path does not fit in 128 bytes,
// HLPNAME stays empty: nothing is looked for, and the warning follows.
void build_name() {
    HLPNAME[0] = '\0';
    char pspname[sizeof HLPNAME + 1] = {};  // one byte more tells a path too long
    if (!dos::own_path(pspname, sizeof pspname) || std::strlen(pspname) >= sizeof HLPNAME) return;
    const char* slash = std::strrchr(pspname, '\\');
    size_t dir = slash ? static_cast<size_t>(slash - pspname) + 1 : 0;
    if (dir + sizeof HELP_FILE > sizeof HLPNAME) return;
    std::memcpy(HLPNAME, pspname, dir);
    std::memcpy(HLPNAME + dir, HELP_FILE, sizeof HELP_FILE);
}
}  // namespace

void find_help_file() {
    build_name();
    int handle = 0;
    if (HLPNAME[0] == '\0' || dos::_dos_open(HLPNAME, READ_ONLY, &handle) != 0) {
        error("Unable to open help file");
        return;
    }
    dos::_dos_close(handle);
}

}  // namespace dalk
