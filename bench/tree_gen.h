// A deterministic tree of text files for the benchmarks: the same bytes on
// every machine, mostly short lines of words and code, some long ones, LF
// and CR-LF files, *.TXT and *.C names, three levels of six
// sub-directories below the top, files at every level.
#pragma once

#include <cstddef>
#include <filesystem>

namespace bench {

struct Tree {
    size_t bytes = 0, files = 0, lines = 0;
};

// Fills top with about megabytes of files (50 KB each on average), the
// literal in about one line in 50.
void generate(const std::filesystem::path& top, size_t megabytes, const char* literal, Tree& tree);

}  // namespace bench
