#include "dos/names.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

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

// Names of up to 12 characters, each with a number, for one reading of a
// directory: open addressing in one array, at most half full, made with
// room for the names expected, so that adding one allocates nothing until
// more come.
class NameMap {
public:
    explicit NameMap(size_t expected = 0) : slots_(std::bit_ceil(2 * expected + 2)) {}

    // The number of name, which is fresh when name is new (held until the
    // next name is added); whether it is new.
    std::pair<uint32_t&, bool> try_emplace(const DosName& name, uint32_t fresh) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = std::hash<std::string_view>{}(name.view()) & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.name.empty()) {
                s = {name, fresh};
                ++count_;
                return {s.number, true};
            }
            if (s.name.view() == name.view()) return {s.number, false};
        }
    }

private:
    struct Slot {
        DosName name;  // empty: free
        uint32_t number = 0;
    };

    void grow() {
        std::vector<Slot> old(2 * slots_.size());
        old.swap(slots_);
        count_ = 0;
        for (const Slot& s : old)
            if (!s.name.empty()) try_emplace(s.name, s.number);
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace

void assign_names(std::vector<DirEntry>& entries) {
    NameMap given(entries.size());  // DOS name -> its entry
    std::vector<uint32_t> need_alias;
    for (uint32_t i = 0; i < entries.size(); ++i) {
        DirEntry& e = entries[i];
        DosName form;
        if (own_form(e.real, form)) {
            auto [holder, fresh] = given.try_emplace(form, i);
            if (fresh) {
                e.dos = form;
                continue;
            }
            entries[holder].contested = true;
        }
        need_alias.push_back(i);
    }
    // Per stem, the next number worth trying: every smaller one is taken,
    // and taken names are never given back here. This keeps a directory in
    // which thousands of names share a stem linear.
    NameMap next;
    for (uint32_t i : need_alias) {
        Basis b = basis_of(entries[i].real);
        uint32_t& n = next.try_emplace(stem_of(b), 1).first;
        for (;;) {
            DosName cand = alias(b, n++);
            if (cand.empty()) break;  // the numbers are used up: no DOS name
            if (given.try_emplace(cand, i).second) {
                entries[i].dos = cand;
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
