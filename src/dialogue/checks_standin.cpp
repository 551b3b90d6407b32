// Stand-in until the checks are built: every form passes.
#include "dialogue/checks.h"

namespace dalk {
bool check_parameters() { return true; }
}  // namespace dalk
