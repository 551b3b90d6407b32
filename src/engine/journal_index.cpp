/*
 * Builds the checked lines of a run's index and reads such text back into a RunIndex. On the way
 * out, index_line joins its fields as they are, so free text has to go through index_text first.
 * On the way in, read_index drops a line whose check does not match, splits the rest at blanks and
 * decodes the text fields. Lines take effect in order: one that tells more of a file finds its
 * entry by number, so it must come after that file's own line.
 */
#include "engine/journal_index.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include <xxhash.h>

namespace dalk {

namespace {

// Eight lowercase hex digits, padded with zeros. Writing and reading both use it, so another seed
// or format would make read_index drop the lines already on disk.
std::string check_of(std::string_view text) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(XXH32(text.data(), text.size(), 0)));
    return hex;
}

// '~' is escaped so that a text of one tilde, written %7E, differs from the mark for an empty
// text.
bool plain(unsigned char c) { return c > 0x20 && c < 0x7F && c != '%' && c != '~'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes index_text: in "a%20b" the digits give 2 * 16 + 0 = 32, a blank. A '%' without two
// uppercase hex digits after it is kept as it stands.
std::string decoded(std::string_view field) {
    if (field == "~") return "";
    std::string text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        int high, low;
        if (field[i] == '%' && i + 2 < field.size() && (high = hex_digit(field[i + 1])) >= 0 &&
            (low = hex_digit(field[i + 2])) >= 0) {
            text += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            text += field[i];
        }
    }
    return text;
}

// The views point into line, which must outlive them. Since the loop also runs at the very end, an
// empty line gives one empty field, so f[0] exists in read_index.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> fields;
    for (size_t at = 0; at <= line.size();) {
        size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

// The copy gives strtoll the terminating zero that a view lacks. A field without leading digits
// reads as 0.
int64_t number(std::string_view field) { return std::strtoll(std::string(field).c_str(), nullptr, 10); }
uint64_t unsigned_number(std::string_view field) { return std::strtoull(std::string(field).c_str(), nullptr, 10); }

}  // namespace

std::string index_text(std::string_view text) {
    if (text.empty()) return "~";
    std::string field;
    field.reserve(text.size());
    for (unsigned char c : text) {
        if (plain(c)) {
            field += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            field += hex;
        }
    }
    return field;
}

std::string index_line(std::initializer_list<std::string_view> fields) {
    std::string line;
    for (std::string_view f : fields) {
        if (!line.empty()) line += ' ';
        line += f;
    }
    // The right side is worked out before anything is appended, so the check covers the joined
    // fields without " *".
    line += " *" + check_of(line) + "\n";
    return line;
}

int64_t RunIndex::kept_bytes() const {
    int64_t bytes = 0;
    for (const KeptFile& f : files) bytes += f.old_size;
    return bytes;
}

std::string own_copy_name(long n) { return "file-" + std::to_string(n); }

RunIndex read_index(std::string_view text) {
    RunIndex index;
    // Holds positions in index.files, not pointers, as the vector moves its elements when it
    // grows.
    std::map<long, size_t> by_number;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos) break;  // cut short
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // The last " *" is the check's. An earlier one may belong to a text: '*' is not escaped,
        // so "*.c" after a blank looks the same.
        const size_t mark = line.rfind(" *");
        if (mark == std::string_view::npos || line.substr(mark + 2) != check_of(line.substr(0, mark))) continue;
        const std::vector<std::string_view> f = split(line.substr(0, mark));
        // The number of fields is tested along with the kind, before any field is used; a line of
        // another kind or length is ignored.
        if (f[0] == "run" && f.size() == 6) {
            index.begun = true;
            index.when = number(f[1]);
            index.start_real = decoded(f[2]);
            index.start_dos = decoded(f[3]);
            index.search = decoded(f[4]);
            index.replacement = decoded(f[5]);
        } else if (f[0] == "file" && (f.size() == 10 || f.size() == 11)) {
            KeptFile k;
            k.n = long(number(f[1]));
            k.dev = unsigned_number(f[2]);
            k.ino = unsigned_number(f[3]);
            k.new_size = number(f[4]);
            k.new_hash = std::string(f[5]);
            k.old_size = number(f[6]);
            k.own = f[7] == "own";
            // "pack:4096" gives offset 4096. A field that is neither this nor "own" drops the
            // whole line.
            if (!k.own && f[7].substr(0, 5) == "pack:") k.at = number(f[7].substr(5));
            else if (!k.own) continue;
            k.real = decoded(f[8]);
            k.dos = decoded(f[9]);
            if (f.size() == 11) k.old_hash = std::string(f[10]);
            // Taken before the push, the size is the new entry's position. If a number comes
            // twice, later lines refer to the newer entry.
            by_number[k.n] = index.files.size();
            index.files.push_back(std::move(k));
        } else if (f[0] == "uncovered" && f.size() == 4) {
            index.uncovered.push_back({decoded(f[1]), decoded(f[2]), decoded(f[3])});
        } else if (f[0] == "rewritten" && f.size() == 3) {
            auto it = by_number.find(long(number(f[1])));
            if (it != by_number.end()) index.files[it->second].new_hash = std::string(f[2]);
        } else if ((f[0] == "restoring" || f[0] == "restored") && f.size() == 2) {
            auto it = by_number.find(long(number(f[1])));
            if (it == by_number.end()) continue;
            (f[0] == "restoring" ? index.files[it->second].restoring : index.files[it->second].restored) = true;
        }
    }
    return index;
}

}  // namespace dalk
