// The parameter form: thirteen fields bound to the run parameters.
#pragma once

#include "kit/form_field.h"

namespace dalk {

constexpr int FORM_FIELDS = 13;

// Builds the form anew from the buffers and lets the user edit it. Returns
// 1 when it was left with ESC, 0 when it was completed.
int read_form();

// Field number (1 to FORM_FIELDS) as the form defines it, bound to its
// buffer but not drawn, so that a value given elsewhere (the command line)
// goes through the same template and conversion as typed text.
kit::Field form_field(int number);

}  // namespace dalk
