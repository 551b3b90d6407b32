/*
 * Joins two path parts, in place when dest is dir, and terminates within size, which must be at
 * least 1.
 */
#include "engine/path_join.h"

#include <cstring>

namespace dalk {

void join_path(char* dest, size_t size, const char* dir, const char* name) {
    size_t n = strnlen(dir, size - 1);
    if (dest != dir) std::memmove(dest, dir, n);
    if (n > 0 && n < size - 1) dest[n++] = '\\';
    // With size 6, "ABCD" and "XY", the backslash makes n 5, so m is 0.
    size_t m = strnlen(name, size - 1 - n);
    std::memcpy(dest + n, name, m);
    dest[n + m] = '\0';
}

}  // namespace dalk
