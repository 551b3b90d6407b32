#include "engine/failure.h"

#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

void fail_on(const char* text, const char* name) {
    fail(compose_msg(text, name));
}

void fail(const char* text) {
    error(text);
    error_exit();
}

}  // namespace dalk
