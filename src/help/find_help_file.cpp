#include <cstring>

#include "help/help.h"
#include "help/help_file_path.h"
#include "dos/dos.h"
#include "shared/notice.h"

namespace dalk {

char HLPNAME[128];

namespace {
constexpr char HELP_FILE[] = "DALK.HLP";
constexpr char INSTALLED_HELP_FILE[] = "SHARE\\DALK\\DALK.HLP";
constexpr size_t PSPNAME_SIZE = 128;  // the longest program path taken, with its zero
constexpr unsigned READ_ONLY = 1;

// name := the first dir bytes of program, then the rest (its zero too).
bool compose(const char* program, size_t dir, const char* prefix, const char* rest, size_t rest_size,
             char* name, size_t size) {
    name[0] = '\0';
    if (std::strlen(program) >= PSPNAME_SIZE) return false;
    size_t lead = std::strlen(prefix);
    if (dir + lead + rest_size > size) return false;
    std::memcpy(name, program, dir);
    std::memcpy(name + dir, prefix, lead);
    std::memcpy(name + dir + lead, rest, rest_size);
    return true;
}

// The length of the program's directory with its trailing backslash; 0
// when the path has none.
size_t directory_length(const char* program) {
    const char* slash = std::strrchr(program, '\\');
    return slash ? static_cast<size_t>(slash - program) + 1 : 0;
}

bool can_open(const char* name) {
    int handle = 0;
    if (name[0] == '\0' || dos::_dos_open(name, READ_ONLY, &handle) != 0) return false;
    dos::_dos_close(handle);
    return true;
}
}  // namespace

bool help_file_path(const char* program, char* name, size_t size) {
    return compose(program, directory_length(program), "", HELP_FILE, sizeof HELP_FILE, name, size);
}

bool installed_help_file_path(const char* program, char* name, size_t size) {
    size_t dir = directory_length(program);
    if (dir == 0)
        return compose(program, 0, "..\\", INSTALLED_HELP_FILE, sizeof INSTALLED_HELP_FILE, name, size);
    // Back from the directory's own backslash to the start of its name.
    size_t parent = dir - 1;
    while (parent > 0 && program[parent - 1] != '\\') --parent;
    if (parent == 0 && program[1] == ':') parent = 2;  // after a drive
    if (parent == dir - 1) parent = dir;               // a root: "C:\" or "\"
    return compose(program, parent, "", INSTALLED_HELP_FILE, sizeof INSTALLED_HELP_FILE, name, size);
}

// The help file beside the program is taken first, then an installed
// program's. When neither can be opened, HLPNAME names the first place, so
// that F1 later reports the help file as not found there. When the
// program's own path cannot be had or is too long, HLPNAME stays empty:
// nothing is opened, the warning is shown, and F1 reports the help file as
// not found.
void find_help_file() {
    char pspname[PSPNAME_SIZE + 1] = {};  // one byte more tells a path too long
    char installed[sizeof HLPNAME] = {};
    HLPNAME[0] = '\0';
    if (dos::own_path(pspname, sizeof pspname)) {
        help_file_path(pspname, HLPNAME, sizeof HLPNAME);
        installed_help_file_path(pspname, installed, sizeof installed);
    }
    if (can_open(HLPNAME)) return;
    if (can_open(installed)) {
        std::memcpy(HLPNAME, installed, sizeof HLPNAME);
        return;
    }
    error("Unable to open help file");
}

}  // namespace dalk
