/*
 * Works out which link a key leads to, as an index into the page's links, and leaves redrawing to
 * the caller. The list must hold at least one link, because Left and Right divide by the count.
 */
#include "help/help_links.h"

#include <cstdlib>

#include "ascii/ascii.h"

#include "kit/window.h"

namespace dalk {

namespace fmt = help_format;

namespace {

// Twice the link's middle column, so that no half is lost.
int middle2(const HelpLink& l) { return 2 * l.col + l.length - 1; }

// The row with links nearest above (step -1) or below (step +1) row, or
// the farthest one on the other side when there is none (wrapping).
int next_row(const HelpLinks& links, int row, int step) {
    int nearest = -1, wrap = -1;
    for (int i = 0; i < links.count; ++i) {
        int r = links.link[i].row;
        // Multiplying by step lets one test serve both directions. With links on rows 2, 5 and 9,
        // Down from 5 gives 9; from 9 nothing qualifies and wrap gives 2.
        if ((r - row) * step > 0 && (nearest < 0 || (r - nearest) * step < 0)) nearest = r;
        if (wrap < 0 || (r - wrap) * step < 0) wrap = r;
    }
    return nearest >= 0 ? nearest : wrap;
}

int vertical(const HelpLinks& links, int current, int step) {
    const HelpLink& from = links.link[current];
    int row = next_row(links, from.row, step);
    int best = current, best_distance = -1;
    for (int i = 0; i < links.count; ++i) {
        if (links.link[i].row != row) continue;
        // Counted in half columns: 4 characters from column 10 have their middle at 11.5, held as
        // 23. On a tie the earlier link stays.
        int d = std::abs(middle2(links.link[i]) - middle2(from));
        if (best_distance < 0 || d < best_distance) best = i, best_distance = d;
    }
    return best;
}

int by_letter(const HelpLinks& links, int current, char ch) {
    // Runs up to count itself, so the current link is tried last.
    for (int i = 1; i <= links.count; ++i) {
        int j = (current + i) % links.count;
        if (ascii::upper(links.link[j].text[0]) == ascii::upper(ch)) return j;
    }
    return current;
}

}  // namespace

void draw_link(const HelpLink& link, uint8_t attr) {
    kit::WPRINTS(link.row, link.col, attr, link.text);
}

int move_highlight(const HelpLinks& links, int current, kit::KeyCode key) {
    int n = links.count;
    switch (key) {
    // Adding n keeps the remainder from going negative: from 0 of 3 links to 2.
    case kit::key::LEFT: return (current + n - 1) % n;
    case kit::key::RIGHT: return (current + 1) % n;
    case kit::key::UP: return vertical(links, current, -1);
    case kit::key::DOWN: return vertical(links, current, +1);
    case kit::key::HOME: return 0;
    case kit::key::END: return n - 1;
    }
    char ch = static_cast<char>(key & 0xFF);
    return ch != 0 ? by_letter(links, current, ch) : -1;
}

}  // namespace dalk
