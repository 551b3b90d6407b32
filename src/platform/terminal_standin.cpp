// Stand-in until the terminal backend is built.
#include "platform/terminal.h"

namespace term {
bool start() { return false; }
void stop(bool) {}
void defer_signals() {}
void allow_signals() {}
}  // namespace term
