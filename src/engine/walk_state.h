// The walk's stack of levels: level 0 is the starting directory, level
// k + 1 a sub-directory of the directory at level k. Record processing and
// the patterns read the current entry, FFBLK[BLK].
#pragma once

#include <cstdint>

#include "dos/dos.h"
#include "shared/run_state.h"

namespace dalk {

constexpr int LEVELS = 20;

extern int16_t BLK;                           // the current level
extern char FBLK_PATH[LEVELS][PATH_SIZE];     // each level's directory
extern dos::ffblk FFBLK[LEVELS];              // each level's search
extern char TEST_FILE[PATH_SIZE];             // the pattern of the level being started

}  // namespace dalk
