#include "dos/names.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <vector>

#include "dos/dos.h"

namespace dos::detail {

bool name_char(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("$%'-@{}~!#()&_^`", c) != nullptr;
}

bool own_form(std::string_view name, DosName& out) {
    size_t dot = name.find('.');
    size_t base = dot == std::string_view::npos ? name.size() : dot;
    size_t ext = dot == std::string_view::npos ? 0 : name.size() - dot - 1;
    if (base < 1 || base > 8 || ext > 3) return false;
    if (dot != std::string_view::npos && ext == 0) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i == dot) continue;
        char c = upper(name[i]);
        if (!name_char(c)) return false;  // a second dot fails here too
        out.text[i] = c;
    }
    if (dot != std::string_view::npos) out.text[dot] = '.';
    out.len = uint8_t(name.size());
    out.text[out.len] = 0;
    return true;
}

namespace {

// What an alias is made of: up to 6 characters of the base (no alias keeps
// more of it) and up to 3 of the extension.
struct Basis {
    char base[7];
    size_t base_len = 0;
    char ext[4];
    size_t ext_len = 0;
};

// Blanks and dots are dropped; UTF-8 continuation bytes are dropped so that
// each non-ASCII character becomes one '_'; every other character that an
// 8.3 name may not hold becomes '_'.
size_t clean(std::string_view part, char* out, size_t room) {
    size_t n = 0;
    for (char ch : part) {
        if (n == room) break;
        unsigned char b = static_cast<unsigned char>(ch);
        if (ch == ' ' || ch == '.' || (b & 0xC0) == 0x80) continue;
        char c = upper(ch);
        out[n++] = name_char(c) ? c : '_';
    }
    return n;
}

// The extension is what follows the last dot, unless that dot ends the name
// or only dots and blanks stand before it (".bashrc" has none).
Basis basis_of(std::string_view real) {
    Basis b;
    size_t dot = real.rfind('.');
    bool has_ext = dot != std::string_view::npos && dot + 1 < real.size() &&
                   real.find_first_not_of(". ") < dot;
    b.base_len = clean(has_ext ? real.substr(0, dot) : real, b.base, 6);
    if (has_ext) b.ext_len = clean(real.substr(dot + 1), b.ext, 3);
    return b;
}

// The base cut so that "~N" fits in 8 characters, "~N", the extension.
// Empty when N has more than 7 digits.
DosName alias(const Basis& b, uint32_t n) {
    char digits[10];
    size_t d = size_t(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    DosName out;
    if (d > 7) return out;
    size_t keep = std::min(b.base_len, 7 - d);
    std::memcpy(out.text, b.base, keep);
    size_t len = keep;
    out.text[len++] = '~';
    std::memcpy(out.text + len, digits, d);
    len += d;
    if (b.ext_len) {
        out.text[len++] = '.';
        std::memcpy(out.text + len, b.ext, b.ext_len);
        len += b.ext_len;
    }
    out.len = uint8_t(len);
    out.text[len] = 0;
    return out;
}

// The base and extension an alias is made of, as one key ("BASE.EXT").
DosName stem_of(const Basis& b) {
    DosName stem;
    std::memcpy(stem.text, b.base, b.base_len);
    stem.text[b.base_len] = '.';
    std::memcpy(stem.text + b.base_len + 1, b.ext, b.ext_len);
    stem.len = uint8_t(b.base_len + 1 + b.ext_len);
    return stem;
}

// Open addressing over a table's entries, one reading of a directory at a
// time: a slot holds an entry's index + 1 (0: free), so that a directory of
// many names costs 4 or 8 bytes a slot, its keys read from the entries.
size_t first_slot(std::string_view key, size_t slots) { return std::hash<std::string_view>{}(key) & (slots - 1); }

// The entries that hold a DOS name, by that name; made with room for every
// entry, at most 2/3 full, so that it never grows.
class GivenNames {
public:
    explicit GivenNames(std::span<const DirEntry> entries)
        : entries_(entries), slots_(std::bit_ceil(entries.size() + entries.size() / 2 + 2)) {}

    // The slot of name: the index + 1 of the entry that holds it, or 0 when
    // none does, where that entry's index + 1 is then to be put.
    uint32_t& slot(const KeptDosName& name) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = first_slot(name.view(), slots_.size());; i = (i + 1) & mask) {
            uint32_t& s = slots_[i];
            if (s == 0 || entries_[s - 1].dos == name) return s;
        }
    }

private:
    std::span<const DirEntry> entries_;
    std::vector<uint32_t> slots_;
};

// Per alias stem, the next number worth trying: every smaller one is taken,
// and taken names are never given back here. This keeps a directory in
// which thousands of names share a stem linear. A stem is kept as the index
// of an entry that has it, its stem made again from the real name when the
// tag of its hash matches; at most 3/4 full.
class NextNumbers {
public:
    explicit NextNumbers(std::span<const DirEntry> entries) : entries_(entries), slots_(16) {}

    // The next number of the stem of entry i, whose stem it is; 1 for a new
    // stem.
    uint32_t& of(uint32_t i, const DosName& stem) {
        if (4 * (count_ + 1) > 3 * slots_.size()) grow();
        const size_t hash = hash_of(stem);
        const uint32_t tag = tag_of(hash);
        const size_t mask = slots_.size() - 1;
        for (size_t k = hash & mask;; k = (k + 1) & mask) {
            Slot& s = slots_[k];
            if (s.holder == 0) {
                s = {i + 1, tag | 1};
                ++count_;
                return s.next;
            }
            if ((s.next & ~NUMBER_MASK) == tag && stem_of(s).view() == stem.view()) return s.next;
        }
    }
    static uint32_t number(uint32_t next) { return next & NUMBER_MASK; }

private:
    // An alias number has at most 7 digits: 24 bits; the rest is the tag.
    static constexpr unsigned NUMBER_BITS = 24;
    static constexpr uint32_t NUMBER_MASK = (uint32_t(1) << NUMBER_BITS) - 1;
    struct Slot {
        uint32_t holder = 0;  // index + 1 of an entry of the stem; 0: free
        uint32_t next = 0;    // the tag, then the next number
    };

    static size_t hash_of(const DosName& stem) { return std::hash<std::string_view>{}(stem.view()); }
    static uint32_t tag_of(size_t hash) { return uint32_t(hash >> 56) << NUMBER_BITS; }
    DosName stem_of(const Slot& s) const { return detail::stem_of(basis_of(entries_[s.holder - 1].real)); }

    void grow() {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.holder == 0) continue;
            size_t k = hash_of(stem_of(s)) & mask;
            while (slots_[k].holder != 0) k = (k + 1) & mask;
            slots_[k] = s;
        }
    }

    std::span<const DirEntry> entries_;
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace

static_assert(sizeof(DirEntry) == 29, "a table's entries lie side by side");

void assign_names(std::span<DirEntry> entries) {
    GivenNames given(entries);
    size_t need_alias = 0;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        DirEntry& e = entries[i];
        DosName form;
        if (own_form(e.real, form)) {
            uint32_t& holder = given.slot(form);
            if (holder == 0) {
                e.dos = form;
                holder = i + 1;
                continue;
            }
            entries[holder - 1].contested = true;
        }
        e.dos = {};
        ++need_alias;
    }
    // The entries left without a name, in the same order.
    NextNumbers next(entries);
    for (uint32_t i = 0; i < entries.size() && need_alias; ++i) {
        DirEntry& e = entries[i];
        if (!e.dos.empty()) continue;
        --need_alias;
        Basis b = basis_of(e.real);
        uint32_t& n = next.of(i, stem_of(b));
        for (;; ++n) {
            DosName cand = alias(b, NextNumbers::number(n));
            if (cand.empty()) break;  // the numbers are used up: no DOS name
            uint32_t& holder = given.slot(cand);
            if (holder == 0) {
                e.dos = cand;
                holder = i + 1;
                ++n;
                break;
            }
        }
    }
}

namespace {
void put_part(std::string_view part, char* out, size_t width) {
    size_t n = 0;
    for (; n < width && n < part.size(); ++n) out[n] = upper(part[n]);
    for (; n < width; ++n) out[n] = ' ';
    widen_star(out, int(width));
}
}  // namespace

Layout layout(std::string_view name) {
    Layout l;
    size_t dot = name == "." || name == ".." ? std::string_view::npos : name.rfind('.');
    if (dot == std::string_view::npos) {
        put_part(name, l.pos, 8);
        put_part({}, l.pos + 8, 3);
    } else {
        put_part(name.substr(0, dot), l.pos, 8);
        put_part(name.substr(dot + 1), l.pos + 8, 3);
    }
    return l;
}

bool matches(const Layout& pattern, const Layout& name) { return fits_pattern(pattern.pos, name.pos, 11); }

}  // namespace dos::detail

namespace dos {

void widen_star(char* part, int positions) {
    for (int j = 0; j < positions; ++j)
        if (part[j] == '*') {
            std::memset(part + j, '?', size_t(positions - j));
            return;
        }
}

bool fits_pattern(const char* pattern, const char* name, int positions) {
    for (int j = 0; j < positions; ++j)
        if (pattern[j] != '?' && pattern[j] != name[j]) return false;
    return true;
}

}  // namespace dos
