// The kit's data-entry form in the active window: fields bound to the
// caller's buffers, edited through work copies that only a completed form
// writes back. The kit allocates the form and its work copies; reading the
// form frees them.
//
// Templates, one character per input position: "F" a file-name character
// (0x20 to 0x7E except *?;,=+<>|/[]"), "W" the same with * and ? allowed,
// "?" any character from 0x20 to 0x7E, "%" a digit; "<...>" is one position
// holding one of the characters between the brackets. A blank is accepted
// in every position.
//
// Conversion codes: 'U' (85) turns a to z into upper case, '0' (48) keeps
// characters as typed, '9' (57) makes a numeric field: a whole number held
// right-justified, leading zeros blanked, "0" when empty.
//
// Moves to the previous or next field wrap around as Shift-Tab and Tab do:
// Left and Ctrl-Left from the first position of the first field go to the
// last field (Backspace is ignored there), Right and Ctrl-Right past the end
// of the last field go to the first. Ctrl-Left lands on the first character
// of the word left of the cursor, even when that word starts on the field's
// second position; Ctrl-Right on the first character of the next word, even
// in the field's last position. Up or Down with no field in that direction
// leaves and enters the same field again (its hooks run, insert goes off)
// with the cursor where it was. Ctrl-R keeps the cursor's position. The
// read ends with the cursor small again.
#pragma once

#include <cstdint>

#include "kit/form_field.h"

namespace kit {

// Begins a new, empty form in the active window. nattr is the attribute of
// the fields not being edited, fattr that of the field being edited; on a
// monochrome display the form uses the mapped fattr and its reverse.
// A form begun before and not read is dropped.
int WINPBEG(int nattr, int fattr);

// Appends a field at a window position and draws it. Mode 1 (the only mode
// of this kit) brings the buffer to the field's length in place (cut or
// padded with blanks) and edits a copy of it. check, when given, is called
// with the work copy whenever the cursor is to leave the field; a non-zero
// result keeps the cursor in it. Returns 0, or 1 when nothing was defined
// (no form begun, an unknown template, conversion code or mode).
int WINPDEF(int wrow, int wcol, char* buffer, const char* templ, int fconv, int mode,
            FieldCheck check, int16_t help);

// Sets the before-field and after-field hooks of the field defined last
// (null for none). The before hook runs each time the cursor enters the
// field, with the current help category saved and restored around it; the
// after hook each time the cursor leaves it. Returns 1 without a field.
int WINPFBA(FieldHook before, FieldHook after);

// Lets the user edit the form from its first field. Returns 0 when the form
// was completed (every work copy written into its buffer, padded to the
// field's length), 1 when it was abandoned with ESC (work copies reset and
// redrawn, buffers untouched), -1 when no form with a field was begun.
// The form is freed either way.
int WINPREAD();

// Forgets a form begun and not read (reset_kit).
void drop_form();

}  // namespace kit
