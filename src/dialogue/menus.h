// The before-field hooks of the Action field and the audit-detail field:
// each pops its choice menu, records the choice in SR or SUMMARY and types
// the chosen text into the field through the keystroke queue. ESC in a menu
// ends the program through the normal exit.
#pragma once

namespace dalk {

void pick_action();
void pick_summary();

}  // namespace dalk
