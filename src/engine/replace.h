// Replacing every occurrence of the search string in one record: left to
// right, without overlaps, the inserted text never searched again, with or
// without regard to the case of the letters a-z and A-Z (no other byte
// folds). Each occurrence is found once and the record is moved once: the
// changed record is built in a second buffer, so the record as read stays
// as it was for the audit trail.
#pragma once

#include <cstddef>

namespace dalk {

// The longest record a read returns, without its terminator.
constexpr size_t RECORD_CHARS = 7999;
// The longest new string and so the largest growth of one occurrence.
constexpr size_t NEW_STRING_CHARS = 50;
// Room for any changed record: a record of 7999 one-character occurrences,
// each replaced by 50 characters, and the terminator.
constexpr size_t REPLACED_ROOM = RECORD_CHARS * NEW_STRING_CHARS + 1;

// The search string and the new string of a run, prepared once.
class Change {
public:
    // find: 1 to 50 characters; replace: 0 to 50 characters.
    Change(const char* find, const char* replace);

    // The first occurrence of the search string within [from, end), or null.
    // The folding variant takes a-z and A-Z as equal.
    const char* find_exact(const char* from, const char* end) const;
    const char* find_folded(const char* from, const char* end) const;

    const char* replace_text() const { return replace_; }
    size_t replace_len() const { return replace_len_; }
    size_t find_len() const { return find_len_; }
    // Whether the search string holds a CR or a LF, which the text mode
    // drops or ends a record with.
    bool holds_line_end() const;

    // Two bytes of the search string, the least likely in text, looked for
    // together first: a position is a candidate when both stand at their
    // offsets. Each is compared after OR-ing its mask (0x20 for a letter
    // whose case does not matter, which makes both cases one).
    struct Pair {
        size_t at[2];
        unsigned char byte[2];
        unsigned char mask[2];
    };

private:
    template <bool Folded>
    const char* find(const char* from, const char* end) const;

    char find_[NEW_STRING_CHARS + 1];
    char upper_[NEW_STRING_CHARS + 1];  // the search string, letters upper case
    const char* replace_;
    size_t find_len_;
    size_t replace_len_;
    Pair exact_, folded_;
};

// chgc (case significant) and chgi (case not significant): replace every
// occurrence in the record text[0, len) (at most 7999 characters), writing
// the changed record, zero-terminated, into out (REPLACED_ROOM bytes).
// Return the end of the changed record in out (its terminator), or null
// when the record holds no occurrence (out is then untouched). first is
// the record's first occurrence when it has been found already, or null.
char* chgc(const char* text, size_t len, const Change& change, char* out, const char* first);
char* chgi(const char* text, size_t len, const Change& change, char* out, const char* first);

}  // namespace dalk
