// Stand-in until the walk and the patterns are built.
#include "engine/patterns.h"
#include "engine/walk.h"
#include "shared/notice.h"

namespace dalk {
char SD[3][3], SP[3][66], SF[3][9], SE[3][5];
void compile_specs() {}
int16_t test_for_inclusion() { return 0; }
int16_t name_matches(const char*) { return 0; }
void do_it() { error("Operation completed"); }
}  // namespace dalk
