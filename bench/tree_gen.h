// A deterministic tree of text files for the benchmarks: the same bytes on
// every machine, mostly short lines of words and code, some long ones, LF
// and CR-LF files, *.TXT and *.C names, three levels of six
// sub-directories below the top, files at every level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

// xorshift64*: the same bytes on every machine.
struct Random {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint64_t next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545F4914F6CDD1Dull;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

// Lines of words and code, mostly 20 to 120 bytes (sometimes up to 7000),
// appended to text until it holds at least size bytes; the literal in about
// one line in 50, or in every line when dense. Returns the number of lines.
size_t append_text(Random& r, size_t size, const char* literal, bool crlf, bool dense, std::string& text);

struct Tree {
    size_t bytes = 0, files = 0, lines = 0;
};

// Fills top with about megabytes of files (50 KB each on average), the
// literal in about one line in 50.
void generate(const std::filesystem::path& top, size_t megabytes, const char* literal, Tree& tree);

}  // namespace bench
