// The progress panel at the bottom of the form window: the current file and
// six counts, for the file and for the run. Each counting step advances its
// counter; the cells are written when the screen is about to be seen (the
// display's refresh, a window opened or closed: see kit::CellWriter), so
// every refresh shows the counts as they stand. A count of 0 shows blank.
#pragma once

#include <cstdint>
#include <string_view>

namespace dalk {

// A count as shown: "%ld", filled out with blanks (or cut) to exactly 8
// characters, and the terminator.
void format_count(int64_t value, char text[9]);

// The seven labels, which blank every value cell (start of a run).
void draw_panel_labels();

// Start of a file: one more file searched.
void count_file_searched();
// Start of a file: the file's two record counts 0, blank until they rise.
void blank_file_counts();
// Start of a file: its full name, PATH_FILE.
void show_current_file();
// After records read (one, or a span read at once): the file's and the
// run's records searched, shown once.
void count_records_searched(int64_t records);
// After each changed record: the file's and the run's records changed, and
// at the file's first changed record the run's files changed.
void count_record_changed();
// After records taken at once, each of them changed: the same for all of
// them, shown once.
void count_records_changed(int64_t records);
// The current file, whose changed records were counted, is left as it was
// (a Replace stopped in it, or a file the text rules would cut): its
// records changed and the file itself leave the run's totals, which count
// only what is changed. The file's own counts stay as they were found.
void take_back_file_changed();
// The run's records searched so far as the panel shows them (CNT_PRO_S,
// its 8 characters), for the audit trail.
std::string_view records_searched_text();

}  // namespace dalk
