/*
 * Draws the shadow with one WSHADOW call, its attribute fixed at 7.
 */
#include "dialogue/add_shadow.h"

#include "kit/window.h"

namespace dalk {
void add_shadow() { kit::WSHADOW(7); }
}  // namespace dalk
