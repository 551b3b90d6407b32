/*
 * Splits the text at each LF, fills every part with words up to the width, and joins all with CR
 * LF. Sizes are counted in bytes, one to a column.
 */
#include "term/word_wrap.h"

namespace term {

namespace {

// One line of text without LF, broken into lines of at most width.
void wrap_line(std::string_view line, size_t width, std::string& out) {
    size_t used = 0;  // the columns of the output line so far
    for (;;) {
        size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) return;
        const bool blank_before = start > 0;
        line.remove_prefix(start);
        std::string_view word = line.substr(0, line.find(' '));
        line.remove_prefix(word.size());
        if (used > 0 && used + (blank_before ? 1 : 0) + word.size() <= width) {
            if (blank_before) out += ' ';
            out += word;
            used += (blank_before ? 1 : 0) + word.size();
            continue;
        }
        // The last piece's length stays in used, so that later words can join it: at width 5,
        // "abcdefg hi" gives "abcde" and "fg hi".
        for (;;) {
            if (used > 0) out += "\r\n";
            std::string_view piece = word.substr(0, width);
            out += piece;
            used = piece.size();
            word.remove_prefix(piece.size());
            if (word.empty()) break;
        }
    }
}

}  // namespace

std::string wrap_words(std::string_view text, int width) {
    std::string out;
    for (bool first = true;; first = false) {
        size_t end = text.find('\n');
        if (!first) out += "\r\n";
        std::string_view line = text.substr(0, end);
        // A width below 1 must not reach wrap_line: its pieces would be empty and its inner loop
        // endless.
        if (width < 1) out += line;
        else wrap_line(line, static_cast<size_t>(width), out);
        if (end == std::string_view::npos) return out;
        text.remove_prefix(end + 1);
    }
}

}  // namespace term
