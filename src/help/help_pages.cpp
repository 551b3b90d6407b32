#include "help/help_pages.h"

#include <cstring>

#include "help/help_links.h"
#include "help/help_writer.h"
#include "kit/keyboard.h"
#include "kit/screen.h"
#include "kit/window.h"

namespace dalk {

namespace {

constexpr int HINT_OFFSET = 52;  // columns right of the window's start column
constexpr int HINT_WIDTH = 9;

enum class Step { leave, previous, next, follow };

// The paging hint on the window's bottom border: "PgUp/PgDn", or "PgDn" or
// "PgUp" after five border characters, or the border whole.
void write_paging_hint(bool first, bool last, uint8_t attr) {
    kit::Window* w = kit::active_window();
    if (!w || !w->border) return;
    const char* text = first && last ? "" : first ? "PgDn" : last ? "PgUp" : "PgUp/PgDn";
    int fill = HINT_WIDTH - static_cast<int>(std::strlen(text));
    uint8_t side = kit::_BOX_TABLE[w->style][kit::BOTTOM];
    uint8_t a = kit::map_attr(attr);
    for (int i = 0; i < HINT_WIDTH; ++i) {
        int col = w->c1 + HINT_OFFSET + i;
        if (col >= w->c2) break;
        kit::put_cell(w->r2, col, i < fill ? side : static_cast<uint8_t>(text[i - fill]), a);
    }
    kit::screen_changed();
}

// Writes the lines of the page at which the file stands; true when a page
// break ended it (more pages follow).
bool write_page(HelpFile& file, HelpWriter& out, HelpLinks& links) {
    HelpLine line;
    for (int row = 0;; ++row) {
        HelpLineKind kind = file.read_line(line);
        if (kind != HelpLineKind::text) return kind == HelpLineKind::page_break;
        out.write_line(line.bytes, row, links);
    }
}

// A page without links: PgUp, PgDn and ESC; other keys are ignored.
Step page_key(bool first, bool last, uint8_t hint_attr) {
    for (;;) {
        kit::KeyCode key = kit::GETXCH();
        if (key == kit::key::ESC) return Step::leave;
        if (key == kit::key::PGUP) return Step::previous;
        if (key == kit::key::PGDN) return Step::next;
        write_paging_hint(first, last, hint_attr);
    }
}

// A page with links: the links are a menu; Enter follows the highlighted
// one, which comes back in `chosen`.
Step link_menu(const HelpLinks& links, bool first, bool last, const HelpLook& look, int& chosen) {
    for (int i = 0; i < links.count; ++i) draw_link(links.link[i], look.link);
    int current = 0;
    draw_link(links.link[current], look.highlight);
    for (;;) {
        kit::KeyCode key = kit::GETXCH();
        if (key == kit::key::ESC) return Step::leave;
        if (key == kit::key::PGUP && !first) return Step::previous;
        if (key == kit::key::PGDN && !last) return Step::next;
        if (key == kit::key::ENTER) {
            chosen = current;
            return Step::follow;
        }
        int to = move_highlight(links, current, key);
        if (to < 0 || to == current) continue;
        draw_link(links.link[current], look.link);
        draw_link(links.link[to], look.highlight);
        current = to;
    }
}

}  // namespace

void show_pages(HelpFile& file, const HelpLook& look) {
    HelpWriter out(look.text, look.window);
    int page = 0;
    for (;;) {
        out.home();
        HelpLinks links;
        bool first = page == 0, last = !write_page(file, out, links);
        write_paging_hint(first, last, look.window);
        int chosen = 0;
        for (;;) {
            Step step = links.count > 0 ? link_menu(links, first, last, look, chosen)
                                        : page_key(first, last, look.window);
            if (step == Step::leave) {
                kit::KBCLEAR();
                return;
            }
            if (step == Step::follow) {
                const char* name = links.link[chosen].text;
                if (!file.find_name(name)) {
                    out.write_message("Help category not found:  ");
                    out.write_message(name);
                    out.write_message("\nPress a key to continue.");
                    kit::WAITKEY();
                    file.go_to_page(0);
                }
                page = 0;
                break;
            }
            int reached = file.go_to_page(step == Step::previous ? page - 1 : page + 1);
            if (reached != page) {
                page = reached;
                break;
            }
        }
        kit::WCLEAR(look.window);
    }
}

}  // namespace dalk
