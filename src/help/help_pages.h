// Showing the pages of one help category in the help window, paged with
// PgUp and PgDn, with the links of a page as a menu, until ESC.
#pragma once

#include <cstdint>

#include "help/help_file.h"

namespace dalk {

// The help window's attributes, as mapped for the display.
struct HelpLook {
    uint8_t window;     // border, interior, title, paging hint
    uint8_t text;       // help text and messages
    uint8_t link;       // a link that is not highlighted
    uint8_t highlight;  // the link that Enter follows
};

// Shows the category at which the file stands (just found), in the active
// window, from its first page.
void show_pages(HelpFile& file, const HelpLook& look);

}  // namespace dalk
