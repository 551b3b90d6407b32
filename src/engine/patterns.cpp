#include "engine/patterns.h"

#include <cstring>

#include "engine/walk_state.h"
#include "dos/dos.h"
#include "kit/text_ops.h"
#include "shared/run_state.h"

namespace dalk {

char SD[3][3], SP[3][66], SF[3][9], SE[3][5];

namespace {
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

// Whether a name, laid out as name and extension, fits pattern i.
bool fits(int i, const char* name, const char* ext) {
    return dos::fits_pattern(SF[i], name, 8) && dos::fits_pattern(SE[i], ext, 3);
}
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

// The name is laid out in buffers of its own: the threads that read ahead
// ask too.
int16_t name_matches(const char* name) {
    char drive[3], dir[66], base[9], ext[5];
    split(name, drive, dir, base, ext);
    drop_dot(ext);
    kit::STRSETSZ(base, 8);
    kit::STRSETSZ(ext, 3);
    for (int i = 0; i < 3; ++i)
        if (fits(i, base, ext)) return 1;
    return 0;
}

int16_t test_for_inclusion() { return name_matches(FFBLK[BLK].ff_name); }

}  // namespace dalk
