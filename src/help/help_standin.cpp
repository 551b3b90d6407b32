// Stand-in until the help facility is built.
#include "help/help.h"

namespace dalk {
char HLPNAME[128];
void find_help_file() {}
}  // namespace dalk

namespace kit {
void WHELPDEF(char*, KeyCode, int, int, int, int, void (*)()) {}
void WHELPWIN(int, int, int, int, int, int) {}
}  // namespace kit
