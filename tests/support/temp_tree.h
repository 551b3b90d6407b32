// A temporary directory tree on the host for tests of the file services.
// While it lives it is the current directory; at the end it is removed with
// everything in it and the previous current directory comes back.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test {

class TempTree {
public:
    // base: the directory to make it in (default: $TMPDIR or /tmp).
    explicit TempTree(const char* base = nullptr);
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The tree's real host path, and a path inside it.
    const std::string& path() const { return root; }
    std::string host(const std::string& rel) const { return root + "/" + rel; }
    // The tree's own DOS path ("C:\...").
    std::string dos() const;

    void write(const std::string& rel, const std::string& bytes, mode_t mode = 0644) const;
    std::string read(const std::string& rel) const;
    void mkdir(const std::string& rel, mode_t mode = 0755) const;

private:
    std::string root;
    std::string previous;
};

// Every entry a search returns, in order.
struct Found {
    std::string name;
    uint8_t attrib;
    bool operator==(const Found&) const = default;
};
std::vector<Found> search(const std::string& pattern, int attrib);
std::vector<std::string> names(const std::vector<Found>& found);

// The bytes of a file read through a DOS path with dos::fopen(mode);
// "<none>" when it cannot be opened.
std::string read_dos(const std::string& dos_path, const char* mode = "rb");

}  // namespace test
