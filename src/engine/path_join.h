// DOS paths built by the walk and by record processing.
#pragma once

#include <cstddef>

namespace dalk {

// dest := dir, a backslash when dir is not empty, then name (dest may be
// dir itself, to append). Cut to size - 1 characters, which the walk's
// paths never reach.
void join_path(char* dest, size_t size, const char* dir, const char* name);

}  // namespace dalk
