// The walk's stack of levels: level 0 is the starting directory, level
// k + 1 a sub-directory of the directory at level k. Record processing and
// the patterns read the current entry, FFBLK[BLK].
#pragma once

#include <cstdint>

#include "dos/dos.h"
#include "shared/run_state.h"

namespace dalk {

// As many levels as a path buffer can name: each level adds a backslash
// and a name of one character at least, and a directory is entered only
// when its path leaves room for a file's name (a backslash and 12
// characters), so no path that fits can be too deep for the stack.
constexpr int LEVELS = PATH_SIZE / 2;
static_assert(2 * LEVELS - 1 + 13 > PATH_SIZE - 1, "a level beyond the stack has no room for a file's name");

extern int16_t BLK;                           // the current level
extern char FBLK_PATH[LEVELS][PATH_SIZE];     // each level's directory
extern dos::ffblk FFBLK[LEVELS];              // each level's search
extern char TEST_FILE[PATH_SIZE];             // the pattern of the level being started

}  // namespace dalk
