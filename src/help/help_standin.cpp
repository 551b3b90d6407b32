// Stand-in until the help facility is built.
#include "help/help.h"

namespace dalk {
char HLPNAME[128];
void find_help_file() {}
void register_help() {}
}  // namespace dalk
