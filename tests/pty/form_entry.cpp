#include "pty/form_entry.h"

namespace pty {

namespace {
// Empties the field from its first position and types text; Tab leaves a
// field that the text does not fill (typing its last position leaves it).
void enter(Program& p, const std::string& text, size_t length) {
    p.send_key("Ctrl-U");
    p.send(text);
    if (text.size() < length) p.send_key("Tab");
}

// A menu has opened when its top left corner stands on the screen.
bool menu_open(Program& p, int row, int col) {
    return p.wait_until([&] { return p.screen().cp437_at(row, col) == 0xDA; });
}

void choose(Program& p, int item) {
    p.send_key("Home");
    for (int i = 0; i < item; ++i) p.send_key("Down");
    p.send_key("Enter");
}
}  // namespace

Entries replacing(const std::string& search, const std::string& replacement) {
    Entries e;
    e.specs = {"*.TXT"};
    e.search = search;
    e.action = Entries::REPLACE;
    e.audit = "";
    e.replacement = replacement;
    return e;
}

std::string replaced(const std::string& text, const std::string& search, const std::string& replacement) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, search.size(), search) == 0) {
            out += replacement;
            i += search.size() - 1;
            continue;
        }
        if (text[i] == '\n') out += '\r';
        out += text[i];
    }
    return out;
}

bool form_waits(const Program& p) {
    const VtScreen::Cursor c = p.screen().cursor();
    return c.visible && c.row >= 5 && c.row <= 17 && c.col >= 25 && !p.screen().contains(PROMPT);
}

bool wait_for_form(Program& p, std::vector<std::string>* said, int timeout_ms) {
    for (;;) {
        if (!p.wait_until([&] { return form_waits(p) || p.screen().contains(PROMPT); }, timeout_ms)) return false;
        if (form_waits(p)) return true;
        // A box is shown whole in one refresh; it waits for its key.
        if (said) said->push_back(p.screen().row_text(15));
        const std::string box = p.screen().row_text(15);
        p.send_key("Enter");
        if (!p.wait_until([&] { return form_waits(p) || p.screen().row_text(15) != box; }, timeout_ms)) return false;
    }
}

bool fill_form(Program& p, const Entries& e) {
    enter(p, e.path, 25);
    p.send(e.subs ? "Y" : "N");  // a field of one position
    for (size_t i = 0; i < 3; ++i) enter(p, i < e.specs.size() ? e.specs[i] : "", 12);
    enter(p, e.search, 50);
    enter(p, std::to_string(e.search.size()), 2);
    if (!menu_open(p, 13, 24)) return false;  // the action menu
    choose(p, e.action);
    enter(p, e.audit, 40);
    if (!menu_open(p, 14, 62)) return false;  // the detail menu
    choose(p, e.in_summary ? 1 : 0);
    enter(p, e.replacement, 50);
    enter(p, std::to_string(e.replacement.size()), 2);
    p.send(e.case_significant ? "Y" : "N");  // the last field keeps the cursor
    p.send_key("Enter");
    return true;
}

}  // namespace pty
