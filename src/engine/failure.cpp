#include "engine/failure.h"

#include <cstdio>

#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

void fail_on(const char* text, const char* name) {
    std::snprintf(MSG, sizeof MSG, "%s %s", text, name);
    fail(MSG);
}

void fail(const char* text) {
    error(text);
    error_exit();
}

}  // namespace dalk
