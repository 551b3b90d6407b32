#include <cstring>

#include "help/help.h"
#include "help/help_file_path.h"
#include "dos/dos.h"
#include "shared/notice.h"

namespace dalk {

char HLPNAME[128];

namespace {
constexpr char HELP_FILE[] = "DALK.HLP";
constexpr size_t PSPNAME_SIZE = 128;  // the longest program path taken, with its zero
constexpr unsigned READ_ONLY = 1;
}  // namespace

bool help_file_path(const char* program, char* name, size_t size) {
    name[0] = '\0';
    if (std::strlen(program) >= PSPNAME_SIZE) return false;
    const char* slash = std::strrchr(program, '\\');
    size_t dir = slash ? static_cast<size_t>(slash - program) + 1 : 0;
    if (dir + sizeof HELP_FILE > size) return false;
    std::memcpy(name, program, dir);
    std::memcpy(name + dir, HELP_FILE, sizeof HELP_FILE);
    return true;
}

// When the program's own path cannot be had or is too long, HLPNAME stays
// empty: nothing is opened, the warning is shown, and F1 later reports the
// help file as not found.
void find_help_file() {
    char pspname[PSPNAME_SIZE + 1] = {};  // one byte more tells a path too long
    HLPNAME[0] = '\0';
    if (dos::own_path(pspname, sizeof pspname)) help_file_path(pspname, HLPNAME, sizeof HLPNAME);
    int handle = 0;
    if (HLPNAME[0] == '\0' || dos::_dos_open(HLPNAME, READ_ONLY, &handle) != 0) {
        error("Unable to open help file");
        return;
    }
    dos::_dos_close(handle);
}

}  // namespace dalk
