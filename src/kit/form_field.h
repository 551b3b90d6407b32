// One field of a data-entry form: its place, its template, its conversion,
// its hooks and the work copy being edited, with the edits that the form's
// keys make on that copy. Positions count from 0 to length - 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

using FieldHook = void (*)();
// A field's own check of its text on leaving: 0 accepts it.
using FieldCheck = int (*)(const char* text);

// What one input position of a template accepts.
struct Slot {
    char kind;        // 'F', 'W', '?', '%' or '<' for a set
    std::string set;  // the characters of a "<...>" set
};

// Parses a template into its positions. False, with nothing parsed, for an
// empty template, an unknown template character or an unclosed set.
bool parse_template(const char* templ, std::vector<Slot>& slots);

struct Field {
    int row, col;  // window position of the first cell
    char* buffer;  // the caller's buffer, at least length + 1 bytes
    std::vector<Slot> slots;
    char conv;     // 'U' upper case, '0' none, '9' numeric
    FieldCheck check = nullptr;
    int16_t help = 0;
    FieldHook before = nullptr;
    FieldHook after = nullptr;
    std::string work;  // exactly length characters

    int length() const { return static_cast<int>(slots.size()); }
    int last() const { return length() - 1; }
    bool numeric() const { return conv == '9'; }
    bool blank(int p) const { return work[p] == ' '; }

    // The character after the field's conversion (upper case for 'U').
    char convert(char ch) const;
    // Whether position p accepts ch; a blank is accepted everywhere.
    bool accepts(int p, char ch) const;
    // Whether the whole work copy would be accepted on leaving the field.
    bool valid() const;

    // Makes the work copy from the buffer, normalising a numeric field.
    void reset();
    // Right-justifies a numeric field after blanking positions from..end
    // (from = length blanks nothing): leading zeros become blanks, except
    // in the last position, which holds "0" when it would be blank.
    void normalise(int from);

    // Text edits; the cursor's moves are the form's business.
    void remove_at(int p);             // the rest moves left, a blank enters at the end
    void insert_at(int p, char ch);    // the rest moves right, the last character is lost
    void remove_range(int p, int n);   // n characters at p, blanks fill the end
    void blank_from(int p);            // positions p..end become blanks

    // Where End puts the cursor when it stands at p (-1: coming from
    // another field): just after the last non-blank character; the last
    // position when already there, when the field is blank or when the
    // last position is not blank.
    int end_position(int p) const;
    // The start of the next word after the run of non-blanks at p, or
    // length when the field holds no further word.
    int next_word(int p) const;
    // The first character of the word at or left of p, or 0 without one.
    int word_start(int p) const;
    // Ctrl-Backspace from p > 0: blanks the word left of p and returns the
    // position just after the word before it (0 without one, blanked too).
    // With insert on, the text from p on then moves left to that position.
    int erase_word_left(int p, bool insert);
};

}  // namespace kit
