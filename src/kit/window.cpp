/*
 * Keeps a stack of windows over the shared screen grid. Opening one saves the cells it will cover,
 * and closing it puts them back, which works because only the top window can be closed. Drawing
 * goes to the top window: positions are shifted by its interior's corner, attributes go through
 * the monochrome mapping, and the display is then told of the change. The mapping is chosen by
 * VIDEOINIT, so that call belongs before the first window is opened.
 */
#include "kit/window.h"

#include <cstring>

#include "kit/form.h"
#include "kit/help_category.h"
#include "kit/keyboard.h"
#include "kit/menu.h"

namespace kit {

const uint8_t _BOX_TABLE[6][13] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC5, 0xC3, 0xB4, 0xC2, 0xC1},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC, 0xCE, 0xCC, 0xB9, 0xCB, 0xCA},
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD, 0xD7, 0xC7, 0xB6, 0xD2, 0xD0},
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE, 0xD8, 0xC6, 0xB5, 0xD1, 0xCF},
    {0xDC, 0xDC, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF, 0xDF, 0xDD, 0xDD, 0xDD, 0xDD, 0xDD},
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
};

namespace {

// The last element is the active window. Opening a window can move the elements, so a Window
// pointer must not be kept across WOPEN or WCLOSE.
std::vector<Window> stack;
WINDOW last_handle = 0;
bool mono = false;

// The active window's interior (no rows and columns while none is open),
// kept as the stack changes: WPRINTC, which writes the panel's counts for
// every record of a run, needs nothing else.
struct Interior {
    int top = 0, left = 0;
    unsigned rows = 0, cols = 0;
} interior;

// Has to follow every change of the stack; otherwise WPRINTC would go on writing at the place of a
// window that is no longer active.
void note_active_window() {
    const Window* w = stack.empty() ? nullptr : &stack.back();
    interior = w ? Interior{w->top(), w->left(), unsigned(w->rows()), unsigned(w->cols())} : Interior{};
}

bool valid_style(int s) { return s >= 0 && s <= 5; }

// Whether ch is one of the listed parts of style s.
bool is_part(uint8_t ch, int s, std::initializer_list<BoxPart> parts) {
    for (BoxPart p : parts)
        if (_BOX_TABLE[s][p] == ch) return true;
    return false;
}

// The character of a screen cell, or 0 (joining nothing) off the screen.
uint8_t char_at(int row, int col) {
    if (row < 0 || row >= ROWS || col < 0 || col >= COLS) return 0;
    return SCREEN.cell[row][col].ch;
}

void place_cursor_of(const Window& w) {
    SCREEN.cursor.row = w.cur_row;
    SCREEN.cursor.col = w.cur_col;
}

bool valid_pos(const Window& w, int wrow, int wcol) {
    return wrow >= 0 && wrow < w.rows() && wcol >= 0 && wcol < w.cols();
}

// Picks the character of one rule cell from its position in the rule
// (0 first, 1 middle, 2 last) and which of its two sides join.
uint8_t rule_char(int style, int place, bool before, bool after, bool horizontal) {
    // Rows are the place in the rule; columns are both sides joining, only before, only after, and
    // neither. A horizontal rule's first cell with a line only above it takes H[0][1], the
    // bottom-left corner.
    static const BoxPart H[3][4] = {
        {LTEE, BL, TL, TOP}, {CROSS, BTEE, TTEE, TOP}, {RTEE, BR, TR, TOP}};
    static const BoxPart V[3][4] = {
        {TTEE, TR, TL, LEFT}, {CROSS, RTEE, LTEE, LEFT}, {BTEE, BR, BL, LEFT}};
    int pick = before && after ? 0 : before ? 1 : after ? 2 : 3;
    return _BOX_TABLE[style][horizontal ? H[place][pick] : V[place][pick]];
}

int draw_rule(int wrow, int wcol, int count, int style, int attr, bool horizontal) {
    Window* w = active_window();
    if (!w || !valid_style(style)) return 1;
    uint8_t a = map_attr(static_cast<uint8_t>(attr));
    for (int i = 0; i < count; ++i) {
        int r = horizontal ? wrow : wrow + i;
        int c = horizontal ? wcol + i : wcol;
        // The rule is cut at the interior's edge, while place is still worked out from the full
        // count. A start outside the interior draws nothing and still returns 0.
        if (!valid_pos(*w, r, c)) break;
        int row = w->top() + r, col = w->left() + c;
        // A rule of one cell counts as a first cell, because i == 0 is tested first.
        int place = i == 0 ? 0 : i == count - 1 ? 2 : 1;
        bool before, after;
        if (horizontal) {
            // Looks for parts with a stroke reaching down towards this cell; the next line looks
            // for strokes reaching up. Since the neighbours are read from the screen, junctions
            // depend on drawing order: a horizontal rule drawn over an existing vertical one of
            // the same style puts the cross where they meet.
            before = is_part(char_at(row - 1, col), style, {LEFT, TTEE, TL, TR, LTEE, RTEE, CROSS});
            after = is_part(char_at(row + 1, col), style, {LEFT, BTEE, BL, BR, LTEE, RTEE, CROSS});
        } else {
            // The same test turned sideways: the left neighbour must have a stroke to the right,
            // and the right neighbour one to the left.
            before = is_part(char_at(row, col - 1), style, {TOP, LTEE, BL, TL, TTEE, BTEE, CROSS});
            after = is_part(char_at(row, col + 1), style, {TOP, RTEE, BR, TR, TTEE, BTEE, CROSS});
        }
        uint8_t ch = rule_char(style, place, before, after, horizontal);
        // A rule reaching the border of the same side character joins it.
        if (w->border) {
            // Only the side characters are compared, so the two styles need not be equal. The
            // border cell next to the rule's end becomes a tee, and the end cell goes back to a
            // plain line, replacing the corner or tee chosen above.
            if (horizontal && _BOX_TABLE[style][LEFT] == _BOX_TABLE[w->style][LEFT]) {
                if (c == 0) put_cell(row, col - 1, _BOX_TABLE[style][LTEE], a);
                if (c == w->cols() - 1) put_cell(row, col + 1, _BOX_TABLE[style][RTEE], a);
                if (c == 0 || c == w->cols() - 1) ch = _BOX_TABLE[style][TOP];
            }
            if (!horizontal && _BOX_TABLE[style][TOP] == _BOX_TABLE[w->style][TOP]) {
                if (r == 0) put_cell(row - 1, col, _BOX_TABLE[style][TTEE], a);
                if (r == w->rows() - 1) put_cell(row + 1, col, _BOX_TABLE[style][BTEE], a);
                if (r == 0 || r == w->rows() - 1) ch = _BOX_TABLE[style][LEFT];
            }
        }
        put_cell(row, col, ch, a);
    }
    screen_changed();
    return 0;
}

}  // namespace

// Backgrounds 2, 3, 6 and 7 become reverse video, 0x70; the others become 0x07 plus the intensity
// bit. Blink survives both ways: 0x1E gives 0x0F, 0x9E gives 0x8F and 0x30 gives 0x70.
uint8_t mono_attr(uint8_t attr) {
    uint8_t blink = attr & 0x80;
    int bg = (attr >> 4) & 7;
    if (bg == 2 || bg == 3 || bg == 6 || bg == 7) return blink | 0x70;
    uint8_t fg = attr & 0x0F;
    // Foreground 8 has the intensity bit set but is to come out as plain 0x07, so the bit is
    // dropped here.
    if (fg == 8) fg = 0;
    return blink | 0x07 | (fg & 0x08);
}

uint8_t map_attr(uint8_t attr) { return mono ? mono_attr(attr) : attr; }

uint8_t reverse_attr(uint8_t attr) {
    // For example 0x1E keeps 0x08, moves 6 up and 1 down, and gives 0x69.
    return (attr & 0x88) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07);
}

bool is_monochrome() { return mono; }

// Takes the attribute of the cell under the cursor, read before screen_clear homes it. The window
// stack is untouched, so a window closed later still puts its saved cells back.
void CLRSCRN() {
    const Cursor& c = SCREEN.cursor;
    screen_clear(SCREEN.cell[c.row][c.col].attr);
}

int VIDEOINIT() {
    // Having no display counts as colour. Windows already open keep the attributes they were
    // mapped to.
    mono = display() && display()->monochrome();
    return mono ? 7 : 3;
}

Window* active_window() { return stack.empty() ? nullptr : &stack.back(); }
int window_count() { return static_cast<int>(stack.size()); }

WINDOW WOPEN(int srow, int scol, int erow, int ecol, int btype, int battr, int wattr) {
    if (!valid_style(btype)) return 0;
    write_deferred_cells();  // what the new window saves and covers is current
    int b = btype == 5 ? 0 : 1;
    // A bordered window needs at least two rows and two columns, and at exactly two its interior
    // is empty; style 5 has no border and can be a single cell.
    if (erow - b < srow || ecol - b < scol) return 0;
    if (srow < 0 || scol < 0 || erow >= ROWS || ecol >= COLS) return 0;
    Window w{};
    w.r1 = srow, w.c1 = scol, w.r2 = erow, w.c2 = ecol;
    w.style = btype;
    w.border = b == 1;
    w.battr = map_attr(static_cast<uint8_t>(battr));
    w.wattr = map_attr(static_cast<uint8_t>(wattr));
    w.tattr = w.wattr;
    // Saved row by row from the top left, the order in which WCLOSE reads the cells back.
    w.saved.reserve(static_cast<size_t>((erow - srow + 1) * (ecol - scol + 1)));
    for (int r = srow; r <= erow; ++r)
        for (int c = scol; c <= ecol; ++c) w.saved.push_back(SCREEN.cell[r][c]);
    // Incremented first, so the first handle is 1 and 0 is left to mean failure.
    w.handle = ++last_handle;
    stack.push_back(std::move(w));
    note_active_window();
    // w has been moved from, so the rest works on the element in the stack.
    Window& win = stack.back();
    if (win.border) {
        const uint8_t* t = _BOX_TABLE[btype];
        for (int c = scol + 1; c < ecol; ++c) {
            put_cell(srow, c, t[TOP], win.battr);
            put_cell(erow, c, t[BOTTOM], win.battr);
        }
        for (int r = srow + 1; r < erow; ++r) {
            put_cell(r, scol, t[LEFT], win.battr);
            put_cell(r, ecol, t[RIGHT], win.battr);
        }
        put_cell(srow, scol, t[TL], win.battr);
        put_cell(srow, ecol, t[TR], win.battr);
        put_cell(erow, scol, t[BL], win.battr);
        put_cell(erow, ecol, t[BR], win.battr);
    }
    for (int r = win.top(); r <= erow - b; ++r)
        for (int c = win.left(); c <= ecol - b; ++c) put_cell(r, c, ' ', win.wattr);
    win.cur_row = win.top();
    win.cur_col = win.left();
    place_cursor_of(win);
    screen_changed();
    return win.handle;
}

int WCLOSE() {
    Window* w = active_window();
    if (!w) return 1;
    // Must come before the pop, because WSHADOFF works on the active window. Its result is
    // ignored: 1 only means there was no shadow.
    WSHADOFF();
    size_t i = 0;
    for (int r = w->r1; r <= w->r2; ++r)
        for (int c = w->c1; c <= w->c2; ++c) {
            const Cell& s = w->saved[i++];
            put_cell(r, c, s.ch, s.attr);
        }
    stack.pop_back();
    // From here the window below is the active one, so a deferred writer that uses WPRINTC lands
    // in it.
    note_active_window();
    if (Window* below = active_window()) {
        place_cursor_of(*below);
        // A window without a help category leaves the current one in force.
        if (below->help != 0) set_help_category(below->help);
    }
    write_deferred_cells();  // what the closed window stood over, made current
    screen_changed();
    return 0;
}

int WPRINTS(int wrow, int wcol, int attr, const char* text) {
    Window* w = active_window();
    if (!w || !valid_pos(*w, wrow, wcol)) return 1;
    uint8_t a = map_attr(static_cast<uint8_t>(attr));
    int row = w->top() + wrow;
    // Text is cut at the right edge of the interior and does not wrap; the cursor stays where it
    // was.
    int room = w->cols() - wcol;
    for (int i = 0; i < room && text[i]; ++i)
        put_cell(row, w->left() + wcol + i, static_cast<uint8_t>(text[i]), a);
    screen_changed();
    return 0;
}

int WCENTERS(int wrow, int attr, const char* text) {
    Window* w = active_window();
    if (!w || wrow < 0 || wrow >= w->rows()) return 1;
    int width = w->cols();
    int n = static_cast<int>(std::strlen(text));
    if (n > width) return 1;
    // Each half is rounded down by itself: width 10 and 5 characters start at 5 - 2 = 3, where (10
    // - 5) / 2 would give 2. A text too long for the row is refused above, not cut.
    return WPRINTS(wrow, width / 2 - n / 2, attr, text);
}

int WHLINE(int wrow, int wcol, int count, int btype, int attr) {
    return draw_rule(wrow, wcol, count, btype, attr, true);
}

int WVLINE(int wrow, int wcol, int count, int btype, int attr) {
    return draw_rule(wrow, wcol, count, btype, attr, false);
}

namespace {
// The shadow's cells: columns c2+1 and c2+2 of rows r1+1..r2, then row r2+1
// from column c1+2 to c2+2, in that order (kept on the screen).
template <typename F>
void for_shadow_cells(const Window& w, F f) {
    // The cells visited depend only on the rectangle, so saving, shading and putting back meet
    // them in the same order and shadow_saved needs no positions. A window from row 2, column 10
    // to row 5, column 20 has 6 cells in columns 21 and 22, then 11 in row 6. Cells off the screen
    // are skipped.
    for (int r = w.r1 + 1; r <= w.r2; ++r) {
        if (w.c2 + 1 < COLS) f(r, w.c2 + 1);
        if (w.c2 + 2 < COLS) f(r, w.c2 + 2);
    }
    if (w.r2 + 1 < ROWS)
        for (int c = w.c1 + 2; c <= w.c2 + 2 && c < COLS; ++c) f(w.r2 + 1, c);
}
}  // namespace

int WSHADOW(int attr) {
    Window* w = active_window();
    if (!w || w->shadowed) return 1;
    uint8_t a = map_attr(static_cast<uint8_t>(attr));
    w->shadow_saved.clear();
    // A first pass saves the cells as they were, before the second changes their attributes.
    for_shadow_cells(*w, [&](int r, int c) { w->shadow_saved.push_back(SCREEN.cell[r][c]); });
    for_shadow_cells(*w, [&](int r, int c) {
        Cell cell = SCREEN.cell[r][c];
        // The character stays readable under the shadow, and its own blink bit is kept.
        put_cell(r, c, cell.ch, static_cast<uint8_t>(a | (cell.attr & 0x80)));
    });
    w->shadowed = true;
    screen_changed();
    return 0;
}

int WSHADOFF() {
    Window* w = active_window();
    if (!w || !w->shadowed) return 1;
    size_t i = 0;
    // Anything written on these cells since WSHADOW is lost, as the saved ones replace it.
    for_shadow_cells(*w, [&](int r, int c) {
        const Cell& s = w->shadow_saved[i++];
        put_cell(r, c, s.ch, s.attr);
    });
    w->shadow_saved.clear();
    w->shadowed = false;
    screen_changed();
    return 0;
}

int WTITLE(const char* text, int pos, int attr) {
    Window* w = active_window();
    if (!w || !w->border) return 1;
    int width = w->c2 - w->c1 + 1;
    int n = static_cast<int>(std::strlen(text));
    if (n > width - 2) return 1;
    // Any pos other than 1 or 2 counts as left. Centred, 5 characters on a window from column 10
    // to 29 start at 10 + 15 / 2 = 17.
    int col = pos == 2 ? w->c1 + (width - n) / 2 : pos == 1 ? w->c2 - 1 - n : w->c1 + 1;
    uint8_t a = map_attr(static_cast<uint8_t>(attr));
    for (int i = 0; i < n; ++i) put_cell(w->r1, col + i, static_cast<uint8_t>(text[i]), a);
    screen_changed();
    return 0;
}

// Called for every record of a run (the panel's counts). The interior lies
// on the screen (WOPEN refuses anything else), so the cell needs no check
// of its own; a negative position compares as a large unsigned one.
int WPRINTC(int wrow, int wcol, int attr, uint8_t ch) {
    if (unsigned(wrow) >= interior.rows || unsigned(wcol) >= interior.cols) return 1;
    const int row = interior.top + wrow;
    // Writes past put_cell, so the next line has to mark the row dirty itself.
    SCREEN.cell[row][interior.left + wcol] = Cell{ch, map_attr(static_cast<uint8_t>(attr))};
    SCREEN.dirty_rows |= 1u << row;
    screen_changed();
    return 0;
}

void WCLEAR(int attr) {
    Window* w = active_window();
    if (!w) return;
    uint8_t a = map_attr(static_cast<uint8_t>(attr));
    for (int r = 0; r < w->rows(); ++r)
        for (int c = 0; c < w->cols(); ++c) put_cell(w->top() + r, w->left() + c, ' ', a);
    screen_changed();
}

void WSCROLL(int attr) {
    Window* w = active_window();
    if (!w) return;
    // Going from the top down, each row is read before it is overwritten. Attributes move with
    // their characters; the border and the cursor stay.
    for (int r = 1; r < w->rows(); ++r)
        for (int c = 0; c < w->cols(); ++c) {
            Cell cell = SCREEN.cell[w->top() + r][w->left() + c];
            put_cell(w->top() + r - 1, w->left() + c, cell.ch, cell.attr);
        }
    uint8_t a = map_attr(static_cast<uint8_t>(attr));
    for (int c = 0; c < w->cols(); ++c) put_cell(w->top() + w->rows() - 1, w->left() + c, ' ', a);
    screen_changed();
}

int WGOTOXY(int wrow, int wcol) {
    Window* w = active_window();
    if (!w || !valid_pos(*w, wrow, wcol)) return 1;
    // Kept in the window as well as on the screen, so that WCLOSE can put the cursor back when
    // this window becomes active again.
    w->cur_row = w->top() + wrow;
    w->cur_col = w->left() + wcol;
    place_cursor_of(*w);
    screen_changed();
    return 0;
}

void HIDECUR() {
    SCREEN.cursor.visible = false;
    screen_changed();
}

void SHOWCUR() {
    SCREEN.cursor.visible = true;
    screen_changed();
}

void set_cursor_block(bool block) {
    SCREEN.cursor.block = block;
    screen_changed();
}

int WAITKEY() {
    // Only the source's waiting keys are dropped; a key in the kit's queue stays and is returned
    // at once.
    if (KeySource* s = key_source()) s->discard_typed_ahead();
    return GETXCH() & 0xFF;
}

void reset_kit() {
    // Saved cells are not put back, since the whole grid is replaced below.
    stack.clear();
    note_active_window();
    last_handle = 0;
    // Attributes pass unmapped until VIDEOINIT asks the display again.
    mono = false;
    SCREEN = Screen{};
    WHELPCLR();
    KBCLEAR();
    restore_hot_keys(HotKeys{});
    drop_form();
    drop_menu();
    // Also clears the stale mark, so no old writer can draw on the new screen.
    set_deferred_writer(nullptr);
}

}  // namespace kit
