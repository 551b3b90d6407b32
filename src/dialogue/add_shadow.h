// The window-open hook of the menus and the help window: a shadow in
// light grey on black.
#pragma once

namespace dalk {
void add_shadow();
}  // namespace dalk
