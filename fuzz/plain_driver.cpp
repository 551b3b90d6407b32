// The driver of a fuzz target in a tree without libFuzzer (built with g++):
// runs the target's entry point once on each file named, in turn, as a
// libFuzzer target does when it is given files. A broken promise aborts
// (FUZZ_CHECK) and a sanitizer report ends the program, each after the
// name of the input that caused it. Usage: fuzz_NAME FILE...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    // Absolute: a target may make a scratch directory its current one.
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) inputs.push_back(std::filesystem::absolute(argv[i]));
    for (const auto& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 2;
        }
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "Running: %s\n", path.c_str());
        // On the heap at its exact size, so that a read past it is seen.
        const auto data = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), data.get());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    std::fprintf(stderr, "%zu inputs run\n", inputs.size());
    return 0;
}
