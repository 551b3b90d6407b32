// The file-name patterns and the path split. The input is three file
// specifications of 12 bytes each (a NUL ends one early), then names of up
// to 12 bytes separated by NUL bytes; the whole input is also split as a
// path by fnsplit.
//
// Checked against a model of the DOS wildcard rule written from its
// statement alone (strings, not the 8+3 buffers): every compiled part is
// zero-terminated within its buffer and is the model's pattern (8 and 3
// characters); test_for_inclusion on the walk's current entry gives the
// model's answer; and fnsplit writes each part within its size, its parts
// putting the path back together whenever none of them was cut. Every
// buffer is exactly its size on the heap, so that ASan sees a byte written
// past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/patterns.h"
#include "engine/walk_state.h"
#include "fuzz_support.h"
#include "dos/dos.h"
#include "shared/run_state.h"

namespace {

bool terminated(const char* buf, size_t size) { return std::memchr(buf, 0, size) != nullptr; }

// The model. A text, its leading blanks skipped and a drive "X:" dropped,
// ends in its last component (after the last backslash or slash); the name
// is what comes before the component's last dot, the extension what comes
// after it. Each is cut to its width (8, 3); in a pattern the first '*'
// and everything after it become '?'; then blanks fill out the width.
std::string laid_out(std::string_view part, size_t width, bool pattern) {
    std::string out(part.substr(0, width));
    size_t star = out.find('*');
    if (pattern && star != std::string::npos) out.replace(star, std::string::npos, width - star, '?');
    out.resize(width, ' ');
    return out;
}

struct Laid {
    std::string name, ext;
};

Laid lay_out(std::string_view text, bool pattern) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.size() >= 2 && text[1] == ':') text.remove_prefix(2);
    if (size_t sep = text.find_last_of("\\/"); sep != std::string_view::npos) text.remove_prefix(sep + 1);
    size_t dot = text.rfind('.');
    std::string_view name = text.substr(0, dot), ext = dot == std::string_view::npos ? "" : text.substr(dot + 1);
    return {laid_out(name, 8, pattern), laid_out(ext, 3, pattern)};
}

bool fits(const std::string& pattern, const std::string& name) {
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

void split(const std::string& path) {
    auto drive = std::make_unique<char[]>(3), dir = std::make_unique<char[]>(66),
         name = std::make_unique<char[]>(9), ext = std::make_unique<char[]>(5);
    dos::fnsplit(path.c_str(), drive.get(), dir.get(), name.get(), ext.get());
    FUZZ_CHECK(terminated(drive.get(), 3) && terminated(dir.get(), 66) && terminated(name.get(), 9) &&
          terminated(ext.get(), 5));
    std::string whole = std::string(drive.get()) + dir.get() + name.get() + ext.get();
    bool cut = std::strlen(dir.get()) == 65 || std::strlen(name.get()) == 8 || std::strlen(ext.get()) == 4;
    size_t blanks = path.find_first_not_of(' ');
    std::string trimmed = blanks == std::string::npos ? "" : path.substr(blanks);
    FUZZ_CHECK(cut || whole == trimmed);
    // A caller may leave out the parts it does not want.
    dos::fnsplit(path.c_str(), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    split(std::string(text, strnlen(text, size)));

    size_t at = 0;
    for (auto& spec : dalk::F_SPEC) {
        std::memset(spec, 0, sizeof spec);
        size_t n = std::min<size_t>(12, size - at);
        std::memcpy(spec, text + at, n);
        at += n;
    }
    Laid patterns[3];
    for (int i = 0; i < 3; ++i) patterns[i] = lay_out(std::string_view(dalk::F_SPEC[i], strnlen(dalk::F_SPEC[i], 12)), true);
    dalk::compile_specs();
    for (int i = 0; i < 3; ++i) {
        FUZZ_CHECK(terminated(dalk::SF[i], sizeof dalk::SF[i]) && terminated(dalk::SE[i], sizeof dalk::SE[i]));
        FUZZ_CHECK(dalk::SF[i] == patterns[i].name && dalk::SE[i] == patterns[i].ext);
        FUZZ_CHECK(terminated(dalk::SD[i], sizeof dalk::SD[i]) && terminated(dalk::SP[i], sizeof dalk::SP[i]));
    }

    dalk::BLK = 0;
    while (at < size) {
        size_t n = strnlen(text + at, std::min<size_t>(12, size - at));
        auto name = std::make_unique<char[]>(n + 1);
        std::memcpy(name.get(), text + at, n);
        name[n] = 0;
        at += n + (at + n < size && text[at + n] == 0 ? 1 : 0);
        std::memcpy(dalk::FFBLK[0].ff_name, name.get(), n + 1);
        const Laid entry = lay_out(name.get(), false);
        bool want = false;
        for (const Laid& p : patterns) want |= fits(p.name, entry.name) && fits(p.ext, entry.ext);
        FUZZ_CHECK(dalk::test_for_inclusion() == (want ? 1 : 0));
    }
    return 0;
}
