// A test tree on the host: a scratch directory, its files read and written
// whole, as bytes.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every regular file of a tree by its path inside it, with its bytes.
inline std::map<std::string, std::string> files_of(const std::filesystem::path& tree) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree))
        if (e.is_regular_file()) files[std::filesystem::relative(e.path(), tree).string()] = read_file(e.path());
    return files;
}

// A descriptor through which this process holds the host file at path
// open, -1 when it holds none (or the file is not there).
inline int descriptor_of(const std::filesystem::path& path) {
    struct stat want;
    if (stat(path.c_str(), &want) != 0) return -1;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::atoi(e.path().filename().c_str());
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino) return fd;
    }
    return -1;
}

// A new directory of its own in /tmp, named from prefix, removed with
// everything in it at the end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix = "dalk-") {
        std::string name = "/tmp/" + prefix + "XXXXXX";
        if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp " + name);
        path_ = name;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace test
