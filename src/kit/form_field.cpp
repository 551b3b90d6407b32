/*
 * Edits and checks the fixed-length text of one form field. parse_template() gives the slots,
 * whose number is the field's length; reset() must then fill the work copy before other methods
 * read it. Each edit keeps that copy at exactly this length, padding with blanks or dropping
 * characters at the end. Callers must keep positions within the field.
 */
#include "kit/form_field.h"

#include <algorithm>
#include <cstring>

#include "ascii/ascii.h"

namespace kit {

namespace {
bool printable(char ch) { return ch >= 0x20 && ch <= 0x7E; }

// Characters that cannot stand in a DOS file name ("F") or pattern ("W").
constexpr const char* NOT_IN_NAME = "*?;,=+<>|/[]\"";
constexpr const char* NOT_IN_PATTERN = ";,=+<>|/[]\"";
}  // namespace

bool parse_template(const char* templ, std::vector<Slot>& slots) {
    std::vector<Slot> parsed;
    for (const char* t = templ; *t; ++t) {
        switch (*t) {
            case 'F': case 'W': case '?': case '%':
                parsed.push_back({*t, {}});
                break;
            case '<': {
                const char* close = std::strchr(t + 1, '>');
                // An empty set is refused, and as the first > closes a set, a set cannot hold that
                // character.
                if (!close || close == t + 1) return false;
                parsed.push_back({'<', std::string(t + 1, close)});
                t = close;
                break;
            }
            default:
                return false;
        }
    }
    if (parsed.empty()) return false;
    slots = std::move(parsed);
    return true;
}

char Field::convert(char ch) const {
    return conv == 'U' ? ascii::upper(ch) : ch;
}

bool Field::accepts(int p, char ch) const {
    if (ch == ' ') return true;
    const Slot& s = slots[p];
    switch (s.kind) {
        case 'F': return printable(ch) && !std::strchr(NOT_IN_NAME, ch);
        case 'W': return printable(ch) && !std::strchr(NOT_IN_PATTERN, ch);
        case '?': return printable(ch);
        case '%': return ch >= '0' && ch <= '9';
        default: return ch != '\0' && s.set.find(ch) != std::string::npos;
    }
}

bool Field::valid() const {
    for (int p = 0; p < length(); ++p)
        if (!accepts(p, work[p])) return false;
    return true;
}

void Field::reset() {
    size_t len = static_cast<size_t>(length());
    work.assign(buffer, std::min(std::strlen(buffer), len));
    work.resize(len, ' ');
    if (numeric()) normalise(length());
}

void Field::normalise(int from) {
    int n = length();
    for (int p = from; p < n; ++p) work[p] = ' ';
    int to = n;
    // Packs the non-blanks to the right, closing gaps as well: "1 2" becomes " 12". Going from
    // right to left, a write never lands on a character still to be read.
    for (int p = n - 1; p >= 0; --p)
        if (work[p] != ' ') work[--to] = work[p];
    for (int p = 0; p < to; ++p) work[p] = ' ';
    // Stops before the last position, so "000" becomes "  0".
    for (int p = to; p < n - 1 && work[p] == '0'; ++p) work[p] = ' ';
    if (work[n - 1] == ' ') work[n - 1] = '0';
}

void Field::remove_at(int p) { remove_range(p, 1); }

void Field::insert_at(int p, char ch) {
    work.insert(work.begin() + p, ch);
    work.pop_back();
}

void Field::remove_range(int p, int n) {
    work.erase(static_cast<size_t>(p), static_cast<size_t>(n));
    work.resize(static_cast<size_t>(length()), ' ');
}

void Field::blank_from(int p) {
    for (int i = p; i < length(); ++i) work[i] = ' ';
}

int Field::end_position(int p) const {
    int there = length();  // just after the last non-blank; 0 when blank
    while (there > 0 && blank(there - 1)) --there;
    // "AB   " gives 2 from position 0 and 4 from position 2, so pressing End again goes on to the
    // last position.
    if (there == 0 || there == length() || p == there) return last();
    return there;
}

int Field::next_word(int p) const {
    while (p < length() && !blank(p)) ++p;
    while (p < length() && blank(p)) ++p;
    return p;
}

int Field::word_start(int p) const {
    while (p > 0 && blank(p)) --p;
    while (p > 0 && !blank(p - 1)) --p;
    return p;
}

int Field::erase_word_left(int from, bool insert) {
    // In "AB CD EF" from position 6, CD is blanked and 2 returned; insert then pulls EF up to give
    // "ABEF    ", otherwise the text is "AB    EF".
    int p = from - 1;
    while (p > 0 && blank(p)) --p;           // to the end of the word
    while (p >= 0 && !blank(p)) work[p--] = ' ';  // the word, back to its start
    while (p >= 0 && blank(p)) --p;          // the blanks before it
    int to = p + 1;                          // just after the preceding word
    if (insert) remove_range(to, from - to);
    return to;
}

}  // namespace kit
