#include "report/panel.h"

#include "platform/window.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
constexpr int ATTR = 23;
constexpr int VALUE_COL = 25;
constexpr int TOTAL_COL = 69;
constexpr int FILE_ROW = 15, FILES_ROW = 16, RECORDS_ROW = 17, CHANGED_ROW = 18;

void show_total(int row, int32_t value) {
    format_count(value, TOT_DSP);
    kit::WPRINTS(row, TOTAL_COL, ATTR, TOT_DSP);
}
}  // namespace

void format_count(int32_t value, char text[9]) {
    char digits[10];
    int n = 0;
    uint32_t v = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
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
}

void count_file_searched() {
    format_count(++CNT_FND, CNT_FND_S);
    kit::WPRINTS(FILES_ROW, VALUE_COL, ATTR, CNT_FND_S);
}

void blank_file_counts() {
    kit::WPRINTS(RECORDS_ROW, VALUE_COL, ATTR, "         ");
    kit::WPRINTS(CHANGED_ROW, VALUE_COL, ATTR, "         ");
}

void show_current_file() {
    kit::WPRINTS(FILE_ROW, VALUE_COL, ATTR, "                                                 ");
    kit::WPRINTS(FILE_ROW, VALUE_COL, ATTR, PATH_FILE);
}

void count_record_searched() {
    format_count(++CNT_PRO, CNT_PRO_S);
    kit::WPRINTS(RECORDS_ROW, VALUE_COL, ATTR, CNT_PRO_S);
    show_total(RECORDS_ROW, ++TOT_PRO);
}

void count_record_changed() {
    format_count(++CNT_CHG, CNT_CHG_S);
    kit::WPRINTS(CHANGED_ROW, VALUE_COL, ATTR, CNT_CHG_S);
    show_total(CHANGED_ROW, ++TOT_CHG);
    if (CNT_CHG == 1) show_total(FILES_ROW, ++TOT_FIL);
}

}  // namespace dalk
