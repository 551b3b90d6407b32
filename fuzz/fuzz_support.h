// What the fuzz targets share: a broken promise reported so that libFuzzer
// keeps the input as a crash, and a scratch directory for the files made
// of the inputs.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "support/temp_tree.h"

#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace fuzz {

// The current directory for the whole run, made once and removed at the
// end; in memory where there is a tmpfs, as a file is written per input.
inline const test::TempTree& scratch() {
    static test::TempTree tree(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr);
    return tree;
}

}  // namespace fuzz
