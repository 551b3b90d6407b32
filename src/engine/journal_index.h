// The index of one run in the undo journal: text lines, each written with
// one write and ended by a check of its own, so that a line cut short by a
// kill or a power cut is known and left out. Fields are separated by
// blanks; in a text field every blank, control byte, '%', '~' and byte
// above 0x7E is written %XX, and an empty text is "~".
//
//   run WHEN START_REAL START_DOS SEARCH NEW        the run began
//   file N DEV INO NEW_SIZE NEW_HASH OLD_SIZE KEPT REAL DOS OLD_HASH
//                                                    a file's original kept:
//                                                    KEPT is pack:OFFSET (in
//                                                    the run's pack) or own
//                                                    (the file file-N);
//                                                    NEW_HASH is - when it
//                                                    follows in; OLD_HASH,
//                                                    the original's, is not
//                                                    in the lines of older
//                                                    builds, which put the
//                                                    original on the disk
//                                                    first
//   rewritten N NEW_HASH                             the copy-back of file N
//                                                    ended
//   uncovered REAL DOS WHY                           a file rewritten without
//   restoring N / restored N                         an undo putting file N
//                                                    back began / ended
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace dalk {

// A line of these fields, its check and its LF.
std::string index_line(std::initializer_list<std::string_view> fields);
std::string index_text(std::string_view text);  // a text field

struct KeptFile {
    long n = 0;
    uint64_t dev = 0, ino = 0;
    int64_t new_size = 0;
    std::string new_hash;  // "-" while the run's rewrite is not known to have ended
    std::string old_hash;  // "" in an older build's line
    int64_t old_size = 0;
    bool own = false;    // in a file of its own, else in the pack at `at`
    int64_t at = 0;
    std::string real, dos;
    bool restoring = false, restored = false;
};

struct Uncovered {
    std::string real, dos, why;
};

struct RunIndex {
    bool begun = false;  // the run line is there
    int64_t when = 0;    // seconds since the epoch
    std::string start_real, start_dos, search, replacement;
    std::vector<KeptFile> files;
    std::vector<Uncovered> uncovered;
    int64_t kept_bytes() const;
};

// What the whole lines of an index tell; the others are left out.
RunIndex read_index(std::string_view text);

// The name of the file that holds file N's original when it is kept in a
// file of its own.
std::string own_copy_name(long n);

}  // namespace dalk
