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
constexpr int FILE_WIDTH = 78 - VALUE_COL + 1;

// One value cell of the panel, the count it shows and the count's text. The
// counts change with every record but are seen only when the screen is
// shown: counting marks the panel stale, and the cells are written when it
// is painted (see paint). A count shows as its text, 0 as a blank cell (a
// count is never 0 once it has been counted).
class CountCell {
public:
    CountCell(int row, int col, const int64_t& count, char* text)
        : row_(row), col_(col), count_(count), text_(text) {}

    // The cell is blank (or shows something else), its text unknown.
    void forget() { painted_ = synced_ = 0; }

    // The text, brought up to the count. A count that rose by one since the
    // text was made has it advanced in place: nine times in ten only the
    // units digit changes, which matters where the text is needed for every
    // record (the audit trail's detail lines).
    const char* text() {
        if (count_ == synced_) return text_;
        if (synced_ != 0 && count_ == synced_ + 1 && synced_ < 99999999) {
            advance();
        } else {
            format_count(count_, text_);
            digits_ = 8;
            while (digits_ > 0 && text_[digits_ - 1] == ' ') --digits_;
        }
        synced_ = count_;
        return text_;
    }


    // Writes the cell if its count changed since it was last written.
    void paint() {
        if (count_ == painted_) return;
        painted_ = count_;
        kit::WPRINTS(row_, col_, ATTR, count_ == 0 ? "        " : text());
    }

private:
    // Adds one to the decimal text (the digits first, fewer than 8).
    void advance() {
        int d = digits_ - 1;
        while (d >= 0 && text_[d] == '9') text_[d--] = '0';
        if (d >= 0) {
            ++text_[d];
            return;
        }
        // 9...9 becomes 10...0, one digit longer.
        text_[0] = '1';
        text_[digits_++] = '0';
    }

    int row_, col_;
    const int64_t& count_;
    char* text_;
    int64_t synced_ = 0;   // the count the text holds (0: none)
    int digits_ = 0;       // and its number of digits
    int64_t painted_ = 0;  // the count the cell shows (0: blank)
};

// The run totals each keep their own text; TOT_DSP holds a copy of the
// one that changed last.
char total_files_text[9], total_records_text[9], total_changed_text[9];

CountCell files_cell(FILES_ROW, VALUE_COL, CNT_FND, CNT_FND_S), records_cell(RECORDS_ROW, VALUE_COL, CNT_PRO, CNT_PRO_S),
    changed_cell(CHANGED_ROW, VALUE_COL, CNT_CHG, CNT_CHG_S),
    total_files_cell(FILES_ROW, TOTAL_COL, TOT_FIL, total_files_text),
    total_records_cell(RECORDS_ROW, TOTAL_COL, TOT_PRO, total_records_text),
    total_changed_cell(CHANGED_ROW, TOTAL_COL, TOT_CHG, total_changed_text);
CountCell* const cells[] = {&files_cell, &records_cell, &changed_cell,
                            &total_files_cell, &total_records_cell, &total_changed_cell};
CountCell* last_total = nullptr;

// The current file's name as shown: PATH_FILE when it was last named, cut
// before the frame's rule in column 79 and filled out with blanks, so that
// a long name leaves nothing behind and never overwrites the rule.
char current_file[FILE_WIDTH + 1];
bool current_file_stale = false;

// The window the panel was drawn in, where its cells are written.
kit::WINDOW panel_window = 0;

// Writes the cells whose values changed since they were last written, while
// the panel's window is the active one (a box over it leaves them stale
// until it closes).
void paint() {
    const kit::Window* w = kit::active_window();
    if (!w || w->handle != panel_window) {
        kit::cells_stale();
        return;
    }
    if (current_file_stale) {
        current_file_stale = false;
        kit::WPRINTS(FILE_ROW, VALUE_COL, ATTR, current_file);
    }
    for (CountCell* c : cells) c->paint();
    if (last_total) std::memcpy(TOT_DSP, last_total->text(), 9);
}

void changed() {
    kit::cells_stale();
    kit::screen_changed();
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
    for (CountCell* c : cells) c->forget();
    last_total = nullptr;
    current_file_stale = false;
    const kit::Window* w = kit::active_window();
    panel_window = w ? w->handle : 0;
    kit::set_deferred_writer(paint);
}

void count_file_searched() {
    ++CNT_FND;
    changed();
}

void blank_file_counts() {
    CNT_PRO = CNT_CHG = 0;
    changed();
}

void show_current_file() {
    std::memset(current_file, ' ', FILE_WIDTH);
    current_file[FILE_WIDTH] = '\0';
    std::memcpy(current_file, PATH_FILE, strnlen(PATH_FILE, FILE_WIDTH));
    current_file_stale = true;
    changed();
}

void count_records_searched(int64_t records) {
    CNT_PRO += records;
    TOT_PRO += records;
    last_total = &total_records_cell;
    changed();
}

void count_record_changed() { count_records_changed(1); }

void count_records_changed(int64_t records) {
    const bool first = CNT_CHG == 0;
    CNT_CHG += records;
    TOT_CHG += records;
    last_total = &total_changed_cell;
    if (first) {
        ++TOT_FIL;
        last_total = &total_files_cell;
    }
    changed();
}

void take_back_file_changed() {
    if (CNT_CHG == 0) return;
    TOT_CHG -= CNT_CHG;
    --TOT_FIL;
    last_total = &total_files_cell;
    changed();
}

std::string_view records_searched_text() { return {records_cell.text(), 8}; }

}  // namespace dalk
