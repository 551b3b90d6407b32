// Stand-in for the parameter form until the form is built: waits for a key;
// ESC leaves, any other key completes it as it stands.
#include "dialogue/param_form.h"

#include "platform/keyboard.h"

namespace dalk {

int read_form() { return kit::GETXCH() == kit::key::ESC ? 1 : 0; }

}  // namespace dalk
