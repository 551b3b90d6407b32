#include "engine/patterns.h"

#include <cstring>

#include "engine/walk_state.h"
#include "dos/dos.h"
#include "kit/text_ops.h"
#include "shared/run_state.h"

namespace dalk {

char SD[3][3], SP[3][66], SF[3][9], SE[3][5];

namespace {
// The current entry's name laid out for comparison.
char FD[3], FP[66], FF[9], FE[5];

// Moves the extension left over its dot.
void drop_dot(char* ext) {
    ext[0] = ext[1];
    ext[1] = ext[2];
    ext[2] = ext[3];
    ext[3] = '\0';
}

// Name and extension parts of a path, each first filled with blanks so
// that an absent part leaves blanks behind its terminator.
void split(const char* path, char* drive, char* dir, char* name, char* ext) {
    std::memcpy(name, "        ", 9);
    std::memcpy(ext, "    ", 5);
    dos::fnsplit(path, drive, dir, name, ext);
}

bool fits(int i) { return dos::fits_pattern(SF[i], FF, 8) && dos::fits_pattern(SE[i], FE, 3); }
}  // namespace

void compile_specs() {
    for (int i = 0; i < 3; ++i) {
        split(F_SPEC[i], SD[i], SP[i], SF[i], SE[i]);
        dos::widen_star(SF[i], 8);
        drop_dot(SE[i]);
        dos::widen_star(SE[i], 3);
        kit::STRSETSZ(SF[i], 8);
        kit::STRSETSZ(SE[i], 3);
    }
}

int16_t name_matches(const char* name) {
    split(name, FD, FP, FF, FE);
    drop_dot(FE);
    kit::STRSETSZ(FF, 8);
    kit::STRSETSZ(FE, 3);
    for (int i = 0; i < 3; ++i)
        if (fits(i)) return 1;
    return 0;
}

int16_t test_for_inclusion() { return name_matches(FFBLK[BLK].ff_name); }

}  // namespace dalk
