// The parameter form on the headless screen: the form window of the frame,
// the run parameters at their initial values, the exits caught, and where
// each of the thirteen fields stands on the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "dialogue/param_form.h"
#include "support/form_fixture.h"
#include "shared/run_state.h"

namespace formtest {

// Screen row, column and length of fields 1 to 13 (index 0 unused).
struct FieldBox {
    int row, col, len;
};
constexpr FieldBox FIELD[14] = {
    {0, 0, 0},
    {5, 25, 25}, {5, 75, 1}, {6, 25, 12}, {6, 43, 12}, {6, 61, 12},
    {8, 25, 50}, {9, 25, 2}, {11, 25, 44}, {12, 25, 40}, {12, 67, 11},
    {14, 25, 50}, {15, 25, 2}, {17, 25, 1},
};

struct At {
    int field, pos;
    bool operator==(const At&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const At& a) {
    return os << "field " << a.field << " position " << a.pos;
}

// The field and position under the screen cursor.
inline At cursor_at(const Seen& s) {
    for (int f = 1; f <= 13; ++f) {
        const FieldBox& b = FIELD[f];
        int col = s.screen.cursor.col;
        if (s.screen.cursor.row == b.row && col >= b.col && col < b.col + b.len) return {f, col - b.col};
    }
    return {0, 0};
}

inline std::string field_text(const Seen& s, int f) {
    return s.text(FIELD[f].row, FIELD[f].col, FIELD[f].len);
}

// A text padded with blanks to n characters.
inline std::string padded(const std::string& text, int n) {
    return text + std::string(static_cast<size_t>(n) - text.size(), ' ');
}

// Whether the action menu's or the audit-detail menu's window is open.
inline bool action_menu_shown(const Seen& s) { return s.ch(13, 24) == 0xDA; }
inline bool summary_menu_shown(const Seen& s) { return s.ch(14, 62) == 0xDA; }

// From field 1 to field n by Tab keys, answering with Enter the menus that
// pop on the way (the choice then takes the cursor on by itself).
inline std::vector<kit::KeyCode> tabs_to(int n) {
    std::vector<kit::KeyCode> keys;
    for (int f = 1; f < n; ++f) {
        if (f == 8 || f == 10) continue;  // the menu's Enter has moved on
        keys.push_back(kit::key::TAB);
        if (f + 1 == 8 || f + 1 == 10) keys.push_back(kit::key::ENTER);
    }
    return keys;
}

class ParamForm : public ::testing::Test {
protected:
    explicit ParamForm(bool mono = false) : h(mono) {
        dalk::reset_run_state();
        std::strcpy(dalk::SUBS, "Y");
        std::strcpy(dalk::CSE, "Y");
        std::strcpy(dalk::ACTION, dalk::sr_text[dalk::SR]);
        std::strcpy(dalk::SUMM, dalk::summaries[dalk::SUMMARY]);
        std::strcpy(dalk::AUDIT, "DALK.LOG");
        kit::WOPEN(4, 0, 23, 79, 5, 31, 31);
    }
    void type_keys(const std::vector<kit::KeyCode>& keys) {
        h.keys.pending.insert(h.keys.pending.end(), keys.begin(), keys.end());
    }
    void type(const Keys& keys) { keys.type_into(h.keys); }

    test::Headless h;
    NoticeCatcher notices;
};

}  // namespace formtest
