/*
 * Looks a category up by scanning the index from the start of the file each time, then reads its
 * text forward line by line. The methods share the one reading position of bytes_: a match moves
 * it to the category's text, read_line goes on from there, and go_to_page returns to start_ and
 * counts page breaks. A failed lookup leaves it off the text, so go_to_page must run before more
 * lines are read.
 */
#include "help/help_file.h"

#include <cstring>

#include "ascii/ascii.h"

namespace dalk {

namespace fmt = help_format;

namespace {

// The record's name (zero-terminated within its field) against a link text.
bool same_name(const char* field, const char* name) {
    // A name shorter than the field differs at its own zero, so nothing beyond that is read.
    int i = 0;
    for (; i < fmt::NAME_SIZE && field[i] != '\0'; ++i)
        if (ascii::upper(field[i]) != ascii::upper(name[i])) return false;
    return name[i] == '\0';
}

int32_t little_endian(const char* p, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(p[i]);
    // The 16-bit cast brings the sign back: bytes FE FF give 65534, then -2.
    return width == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
}

// Reads exactly n bytes (the source stops at each LF); false when the end
// of the file cuts them short.
bool read_exact(HelpBytes& bytes, char* buf, int n) {
    char piece[fmt::RECORD_SIZE + 1];
    int got = 0;
    while (got < n) {
        // A byte 0A inside a record ends a piece early: category number 10 comes as one byte, then
        // the rest.
        int k = bytes.read(piece, n - got);
        if (k == 0) return false;
        std::memcpy(buf + got, piece, static_cast<size_t>(k));
        got += k;
    }
    return true;
}

}  // namespace

template <typename Match>
bool HelpFile::find_record(Match match) {
    HelpLine line;
    if (!bytes_.seek(0)) return false;
    line.length = bytes_.read(line.bytes, fmt::LINE_LIMIT);
    if (line.length < 2 || !fmt::is_marker(line.bytes, 'I')) return false;
    char record[fmt::RECORD_SIZE];
    while (read_exact(bytes_, record, fmt::RECORD_SIZE)) {
        int32_t position = little_endian(record + fmt::POSITION_AT, 4);
        // Tested before the match, so that the closing record is not taken for a category.
        if (position == fmt::END_OF_INDEX) return false;
        if (match(static_cast<int16_t>(little_endian(record + fmt::NUMBER_AT, 2)),
                  record + fmt::NAME_AT)) {
            start_ = position;
            at_text_ = bytes_.seek(position);
            return true;
        }
    }
    return false;
}

bool HelpFile::find_number(int16_t number) {
    return find_record([number](int16_t n, const char*) { return n == number; });
}

bool HelpFile::find_name(const char* name) {
    return find_record([name](int16_t, const char* field) { return same_name(field, name); });
}

HelpLineKind HelpFile::read_line(HelpLine& line) {
    line.length = at_text_ ? bytes_.read(line.bytes, fmt::LINE_LIMIT) : 0;
    line.bytes[line.length] = '\0';
    if (line.length == 0) return HelpLineKind::end;
    // Shorter than a full piece and without its LF: the file ended in it.
    if (line.length < fmt::LINE_LIMIT && line.bytes[line.length - 1] != '\n')
        return HelpLineKind::end;
    if (fmt::is_marker(line.bytes, 'P')) return HelpLineKind::page_break;
    if (fmt::is_marker(line.bytes, 'E')) return HelpLineKind::end;
    return HelpLineKind::text;
}

int HelpFile::go_to_page(int k) {
    at_text_ = bytes_.seek(start_);
    long page_start = start_;
    int reached = 0;
    HelpLine line;
    while (reached < k) {
        HelpLineKind kind = read_line(line);
        if (kind == HelpLineKind::end) {
            // The end lies beyond the last page, so reading goes back to that page's start: with
            // two pages and k = 2, one break is counted and 1 returned.
            bytes_.seek(page_start);
            break;
        }
        if (kind == HelpLineKind::page_break) {
            ++reached;
            page_start = bytes_.tell();
        }
    }
    return reached;
}

}  // namespace dalk
