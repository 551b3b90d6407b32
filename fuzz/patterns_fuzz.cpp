// The file-name patterns and the path split. The input is three file
// specifications of 12 bytes each (a NUL ends one early), then names of up
// to 12 bytes separated by NUL bytes; the whole input is also split as a
// path by fnsplit.
//
// Checked: every compiled part is zero-terminated within its buffer and as
// long as the comparison needs (8 and 3 characters); test_for_inclusion on
// the walk's current entry agrees with name_matches on the same name; and
// fnsplit writes each part within its size, its parts putting the path
// back together whenever none of them was cut. Every buffer is exactly
// its size on the heap, so that ASan sees a byte written past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/patterns.h"
#include "engine/walk_state.h"
#include "fuzz_support.h"
#include "dos/dos.h"
#include "shared/run_state.h"

namespace {

bool terminated(const char* buf, size_t size) { return std::memchr(buf, 0, size) != nullptr; }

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
    dalk::compile_specs();
    for (int i = 0; i < 3; ++i) {
        FUZZ_CHECK(std::strlen(dalk::SF[i]) == 8 && std::strlen(dalk::SE[i]) == 3);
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
        int16_t matched = dalk::name_matches(name.get());
        FUZZ_CHECK(matched == 0 || matched == 1);
        FUZZ_CHECK(dalk::test_for_inclusion() == matched);
    }
    return 0;
}
