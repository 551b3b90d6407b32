// The three file specifications compiled into 8+3 name patterns.
#pragma once

#include <cstdint>

namespace dalk {

extern char SD[3][3];
extern char SP[3][66];
extern char SF[3][9];
extern char SE[3][5];

// Compiles F_SPEC as the form left it into SD, SP, SF and SE.
void compile_specs();
// 1 when the walk's current entry matches one of the three patterns.
int16_t test_for_inclusion();
// The same test for any entry name (at most 12 characters).
int16_t name_matches(const char* name);

}  // namespace dalk
