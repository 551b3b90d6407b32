#include "report/panel.h"

#include <cstring>

#include "kit/window.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
constexpr int ATTR = 23;
constexpr int VALUE_COL = 25;
constexpr int TOTAL_COL = 69;
constexpr int FILE_ROW = 15, FILES_ROW = 16, RECORDS_ROW = 17, CHANGED_ROW = 18;

// One value cell of the panel and the count it shows. A count that rose by
// one since it was shown has its text advanced in place, and only the
// characters that changed are written: the cell then holds exactly what
// formatting the count and writing all 8 columns would give, at a fraction
// of the cost, which matters because two counts change with every record.
class CountCell {
public:
    CountCell(int row, int col) : row_(row), col_(col) {}

    // The cell is blank (or shows something else): the next count is
    // formatted and written whole.
    void forget() { next_ = 0; }

    // Nine times in ten only the units digit changes: that path is kept
    // small enough to be inlined where the records are counted.
    void show(int64_t value, char* text) {
        if (value == next_ && text[0] != '\0' && text[digits_ - 1] != '9') {
            shown(value);
            kit::WPRINTC(row_, col_ + digits_ - 1, ATTR, static_cast<uint8_t>(++text[digits_ - 1]));
            return;
        }
        show_more(value, text);
    }

private:
    // Kept out of line, so that the common path above stays small where it
    // is inlined (measured: the whole run is some 7% slower otherwise).
    [[gnu::noinline]] void show_more(int64_t value, char* text) {
        if (value == next_ && text[0] != '\0') {
            // A carry: the digits that changed, from the first one on.
            for (int i = advance(text); i < digits_; ++i)
                kit::WPRINTC(row_, col_ + i, ATTR, static_cast<uint8_t>(text[i]));
        } else {
            format_count(value, text);
            digits_ = static_cast<int>(strnlen(text, 8));
            while (digits_ > 0 && text[digits_ - 1] == ' ') --digits_;
            kit::WPRINTS(row_, col_, ATTR, text);
        }
        shown(value);
    }

    // A count of more than 8 digits is always formatted whole.
    void shown(int64_t value) { next_ = value < 99999999 ? value + 1 : 0; }

    // Adds one to the decimal text; the first position that changed.
    int advance(char* text) {
        int d = digits_ - 1;
        while (d >= 0 && text[d] == '9') text[d--] = '0';
        if (d >= 0) {
            ++text[d];
            return d;
        }
        // 9...9 becomes 10...0, one digit longer (at most 8: see show).
        text[0] = '1';
        text[digits_++] = '0';
        return 0;
    }

    int row_, col_;
    // The count whose showing only advances the text (0: none; a count is
    // never 0 when it is shown), and the digits the text shows.
    int64_t next_ = 0;
    int digits_ = 0;
};

CountCell files_cell(FILES_ROW, VALUE_COL), records_cell(RECORDS_ROW, VALUE_COL),
    changed_cell(CHANGED_ROW, VALUE_COL), total_files_cell(FILES_ROW, TOTAL_COL),
    total_records_cell(RECORDS_ROW, TOTAL_COL), total_changed_cell(CHANGED_ROW, TOTAL_COL);

// The run totals share the display text TOT_DSP; each keeps its own text,
// copied into TOT_DSP as it is shown.
char total_files_text[9], total_records_text[9], total_changed_text[9];

void show_total(CountCell& cell, int64_t value, char* text) {
    cell.show(value, text);
    std::memcpy(TOT_DSP, text, 9);
}
}  // namespace

void format_count(int64_t value, char text[9]) {
    char digits[20];
    int n = 0;
    uint64_t v = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do digits[n++] = static_cast<char>('0' + v % 10);
    while (v /= 10);
    int i = 0;
    if (value < 0) text[i++] = '-';
    while (n > 0 && i < 8) text[i++] = digits[--n];
    while (i < 8) text[i++] = ' ';
    text[8] = '\0';
}

void draw_panel_labels() {
    struct Label {
        int row, col, width;
        const char* text;
    };
    static const Label labels[] = {
        {FILE_ROW, 3, 76, "Current file:"},
        {FILES_ROW, 3, 37, "Files Searched:"},
        {FILES_ROW, 40, 39, "Total Files Changed:"},
        {RECORDS_ROW, 3, 37, "Records Searched:"},
        {RECORDS_ROW, 40, 39, "Total Records Searched:"},
        {CHANGED_ROW, 3, 37, "Records Changed:"},
        {CHANGED_ROW, 40, 39, "Total Records Changed:"},
    };
    for (const Label& l : labels) {
        char text[80];
        int n = 0;
        for (; l.text[n]; ++n) text[n] = l.text[n];
        for (; n < l.width; ++n) text[n] = ' ';
        text[n] = '\0';
        kit::WPRINTS(l.row, l.col, ATTR, text);
    }
    for (CountCell* c : {&files_cell, &records_cell, &changed_cell, &total_files_cell,
                         &total_records_cell, &total_changed_cell})
        c->forget();
}

void count_file_searched() { files_cell.show(++CNT_FND, CNT_FND_S); }

void blank_file_counts() {
    kit::WPRINTS(RECORDS_ROW, VALUE_COL, ATTR, "         ");
    kit::WPRINTS(CHANGED_ROW, VALUE_COL, ATTR, "         ");
    records_cell.forget();
    changed_cell.forget();
}

// The current file's cell runs from column 25 to 78, up to the frame's
// rule in column 79: it is blanked whole and a longer name is cut there, so
// that a long name leaves nothing behind and never overwrites the rule.
void show_current_file() {
    constexpr int WIDTH = 78 - VALUE_COL + 1;
    char shown[WIDTH + 1];
    std::memset(shown, ' ', WIDTH);
    shown[WIDTH] = '\0';
    kit::WPRINTS(FILE_ROW, VALUE_COL, ATTR, shown);
    std::memcpy(shown, PATH_FILE, strnlen(PATH_FILE, WIDTH));
    kit::WPRINTS(FILE_ROW, VALUE_COL, ATTR, shown);
}

void count_record_searched() {
    records_cell.show(++CNT_PRO, CNT_PRO_S);
    show_total(total_records_cell, ++TOT_PRO, total_records_text);
}

void count_records_searched(int64_t records) {
    CNT_PRO += records;
    TOT_PRO += records;
    records_cell.show(CNT_PRO, CNT_PRO_S);
    show_total(total_records_cell, TOT_PRO, total_records_text);
}

void count_record_changed() {
    changed_cell.show(++CNT_CHG, CNT_CHG_S);
    show_total(total_changed_cell, ++TOT_CHG, total_changed_text);
    if (CNT_CHG == 1) show_total(total_files_cell, ++TOT_FIL, total_files_text);
}

}  // namespace dalk
