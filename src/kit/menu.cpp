#include "kit/menu.h"

#include <memory>
#include <string>
#include <vector>

#include "ascii/ascii.h"
#include "kit/help_category.h"
#include "kit/keyboard.h"
#include "kit/window.h"

namespace kit {

namespace {

struct Item {
    int row, col;
    std::string text;
    char schar;
    int schar_at;  // index in text of the first quick-select character, or -1
    int tag;
    int16_t help;
};

struct Menu {
    int r1, c1, r2, c2, style, battr, wattr;
    MenuHook open;
    std::vector<Item> items;
    bool ended = false;
    int bar = 0;
    int width = 0, textpos = 0;
    uint8_t tattr = 0, sattr = 0, barattr = 0;
};

// The menu being defined; reading takes it over.
std::unique_ptr<Menu> building;

// One item across the bar width: the text at its offset, cut to the room,
// blanks around it; the quick-select cell stands out unless under the bar.
void draw_item(const Menu& m, int i) {
    const Item& it = m.items[i];
    bool under_bar = i == m.bar;
    int n = static_cast<int>(it.text.size());
    for (int c = 0; c < m.width; ++c) {
        int t = c - m.textpos;
        char ch = t >= 0 && t < n ? it.text[t] : ' ';
        uint8_t attr = under_bar ? m.barattr : t == it.schar_at ? m.sattr : m.tattr;
        WPRINTC(it.row, it.col + c, attr, static_cast<uint8_t>(ch));
    }
}

void move_bar(Menu& m, int to) {
    int from = m.bar;
    m.bar = to;
    draw_item(m, from);
    draw_item(m, to);
    set_help_category(m.items[to].help);
}

// The next item after the bar, wrapping and ending with the bar's own,
// whose quick-select character matches; -1 when none does.
int quick_select(const Menu& m, char ch) {
    int n = static_cast<int>(m.items.size());
    for (int i = 1; i <= n; ++i) {
        int j = (m.bar + i) % n;
        if (ascii::upper(m.items[j].schar) == ascii::upper(ch)) return j;
    }
    return -1;
}

// Reads keys until an item is chosen (its index) or ESC (-1).
int choose(Menu& m) {
    int last = static_cast<int>(m.items.size()) - 1;
    for (;;) {
        KeyCode key = GETXCH();
        switch (key) {
            case key::ENTER: return m.bar;
            case key::ESC: return -1;
            case key::UP: move_bar(m, m.bar == 0 ? last : m.bar - 1); break;
            case key::DOWN: move_bar(m, m.bar == last ? 0 : m.bar + 1); break;
            case key::HOME: move_bar(m, 0); break;
            case key::END: move_bar(m, last); break;
            default: {
                // Keys without a character (Left, Right, function keys) do nothing.
                char ch = static_cast<char>(key & 0xFF);
                int j = ch ? quick_select(m, ch) : -1;
                if (j >= 0) {
                    move_bar(m, j);
                    return j;
                }
            }
        }
    }
}

}  // namespace

int WMENUBEG(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr,
             MenuHook open) {
    building = std::make_unique<Menu>();
    *building = Menu{srow, scol, erow, ecol, btype, battr, wattr, open, {}};
    return 0;
}

int WMENUITEM(int wrow, int wcol, const char* text, char schar, int tag, int flags,
              MenuHook select, KeyCode hotkey, int16_t help) {
    if (!building || building->ended || !text || flags || select || hotkey) return 1;
    Item it{wrow, wcol, text, schar, -1, tag, help};
    size_t at = 0;
    while (at < it.text.size() && ascii::upper(it.text[at]) != ascii::upper(schar)) ++at;
    if (at < it.text.size()) it.schar_at = static_cast<int>(at);
    building->items.push_back(std::move(it));
    return 0;
}

int WMENUEND(int taginit, int kind, int barwidth, int textpos, int textattr, int scharattr,
             int, int barattr) {
    Menu* m = building.get();
    if (!m || m->items.empty() || kind != 2) return 1;
    int interior = m->c2 - m->c1 + 1 - (m->style == 5 ? 0 : 2);
    m->width = barwidth < interior ? barwidth : interior;
    m->textpos = textpos;
    m->tattr = static_cast<uint8_t>(textattr);
    m->sattr = static_cast<uint8_t>(scharattr);
    m->barattr = static_cast<uint8_t>(barattr);
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].tag == taginit) {
            m->bar = static_cast<int>(i);
            break;
        }
    m->ended = true;
    return 0;
}

int WMENUGET() {
    std::unique_ptr<Menu> menu = std::move(building);
    if (!menu || !menu->ended) return -1;
    Menu& m = *menu;
    if (!WOPEN(m.r1, m.c1, m.r2, m.c2, m.style, m.battr, m.wattr)) return -1;
    // The hook may only draw on the menu window (a shadow), so the window
    // stack leaves the menu window active when it returns.
    if (m.open) {
        int16_t saved = current_help_category();
        m.open();
        set_help_category(saved);
    }
    for (int i = 0; i < static_cast<int>(m.items.size()); ++i) draw_item(m, i);
    set_help_category(m.items[m.bar].help);
    int chosen = choose(m);
    WCLOSE();
    return chosen < 0 ? -1 : m.items[chosen].tag;
}

void drop_menu() { building.reset(); }

}  // namespace kit
