/*
 * Builds the benchmark trees on disk, one for each entry of the shape table, and tallies the files
 * and bytes put there. build() picks a recipe by the shape's name: most generate text, some copy
 * parts of the system's own directories, and one mixes both. The generating recipes here make
 * their directories first and then hand them to a shared filler, or write one large block
 * repeatedly. A single Built is passed by reference through the helpers, which only add to it, so
 * a shape made in several steps ends with one total.
 */
#include "shapes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tree_gen.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

// A short write counts as a failure just as a failed open does. Either is reported on stderr and
// the run goes on.
void write_file(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    if (fd >= 0) ::close(fd);
}

// The product is cut to a whole number and never falls below 1, so a tiny scale still yields
// something to measure: 200 at 0.001 gives 0.2, then 0, then 1.
size_t scaled(size_t n, double scale) { return std::max<size_t>(1, static_cast<size_t>(n * scale)); }

// Files of about `average` bytes (half to one and a half of it) with
// lower-case long names, spread over the given directories in turn.
void fill_dirs(const std::vector<std::string>& dirs, size_t files, size_t average, const char* stem,
               const char* literal, Built& built) {
    // Each call starts from the same default seed, so equal arguments give equal files on every
    // run.
    Random r;
    std::string text;
    char name[96];
    for (size_t n = 0; n < files; ++n) {
        text.clear();
        // For an average of 2048 the size asked for is 1024 plus 0 to 2048. Odd-numbered files get
        // CR-LF line ends.
        append_text(r, average / 2 + r.below(static_cast<int>(average) + 1), literal, n % 2 == 1, false, text);
        std::snprintf(name, sizeof name, "/%s-%06zu.%s", stem, n, n % 3 == 2 ? "c" : "txt");
        // The number in the name runs on across directories, so no two files of one call share a
        // name. The directories must already exist.
        write_file(dirs[n % dirs.size()] + name, text);
        built.bytes += text.size();
        ++built.files;
    }
}

// A source tree: three levels of six sub-directories with long lower-case
// names below top, files of about 40 KB at every level.
void source_tree(const std::string& top, size_t megabytes, const char* literal, Built& built) {
    static const char* const parts[] = {"network-protocol", "storage-engine", "user-interface",
                                        "configuration",    "test-fixtures",  "documentation"};
    std::vector<std::string> dirs{top};
    // The list grows while it is walked, which makes the tree breadth first: the top, then 6, 36
    // and 216 directories, 259 in all. The inner test stops at the same limit.
    for (size_t i = 0; i < dirs.size() && dirs.size() < 259; ++i)
        for (int d = 0; d < 6 && dirs.size() < 259; ++d) dirs.push_back(dirs[i] + "/" + parts[d] + "-handlers");
    for (const auto& d : dirs) fs::create_directories(d);
    const size_t average = 40 << 10;
    // At 170 MB this comes to 178,257,920 / 40,960 = 4,352 files.
    fill_dirs(dirs, (megabytes << 20) / average, average, "connection_buffer_manager", literal, built);
}

// What DALK's binary test would refuse: a byte 01 to 08 in the first line's
// text (CRs dropped, a Ctrl-Z or a NUL ending it).
bool looks_binary(const fs::path& file) {
    char buf[8000];
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A file that cannot be opened is reported as binary, so that copy_texts passes over it.
    if (fd < 0) return true;
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    for (ssize_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(buf[i]);
        // NUL must be tested here, before the range check below, which would otherwise take it for
        // a binary byte.
        if (c == '\n' || c == 0 || c == 0x1A) return false;
        if (c <= 0x08) return true;
    }
    // An empty file, or a first line that fills the whole buffer without a byte 01 to 08, counts
    // as text.
    return false;
}

// Copies the text files of a system directory: no hidden entries, no links,
// nothing but regular files that DALK takes for text (only those with the
// extension when one is given).
void copy_texts(const fs::path& from, const fs::path& to, Built& built, const char* extension = nullptr) {
    std::error_code ec;
    fs::create_directories(to);
    // With the error code given, a failing step does not throw: the iterator becomes the end
    // iterator and the walk stops there.
    for (auto it = fs::recursive_directory_iterator(from, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.filename().string()[0] == '.') {
            // Without this the walk would still descend into the hidden directory and copy its
            // visible entries.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        fs::path target = to / fs::relative(p, from);
        // Links are tested first because is_directory and is_regular_file look through a link at
        // its target.
        if (it->is_symlink(ec)) {
            it.disable_recursion_pending();
        } else if (it->is_directory(ec)) {
            // A directory is visited before its contents, so the copy's directory is there when
            // its files arrive.
            fs::create_directories(target, ec);
        } else if (it->is_regular_file(ec) && (!extension || p.extension() == extension) && !looks_binary(p)) {
            fs::copy_file(p, target, ec);
            built.bytes += it->file_size(ec);
            ++built.files;
        }
    }
}

// count files under 100 chains of `depth` directories with long names.
void deep(const std::string& top, int depth, size_t count, const char* literal, Built& built) {
    std::vector<std::string> leaves;
    char part[64];
    for (int chain = 0; chain < 100; ++chain) {
        std::string dir = top;
        // Each level adds 42 characters, slash included, so 17 levels put the files 714 characters
        // below top. Only the deepest directory of a chain receives files.
        for (int level = 1; level <= depth; ++level) {
            std::snprintf(part, sizeof part, "/a-directory-with-a-long-name-%03d-level-%02d", chain, level);
            dir += part;
        }
        fs::create_directories(dir);
        leaves.push_back(dir);
    }
    fill_dirs(leaves, count, 2048, "record-of-measurements", literal, built);
}

// Files made of one generated block written again and again.
void repeated(const std::string& dir, const std::vector<const char*>& names, size_t bytes, bool dense,
              const char* literal, Built& built) {
    fs::create_directories(dir);
    Random r;
    std::string block;
    // The block is capped at 16 MiB to bound memory. It may come out slightly longer than asked,
    // so the writes below go by its real size.
    append_text(r, std::min<size_t>(bytes, 16 << 20), literal, false, dense, block);
    for (const char* name : names) {
        std::string path = dir + "/" + name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        size_t written = 0;
        // Only whole blocks are written, so a file may pass the wanted size by less than one
        // block. 1 GiB takes 64 writes, 128 MiB takes 8.
        while (fd >= 0 && written < bytes) {
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
            written += block.size();
        }
        if (fd >= 0) ::close(fd);
        built.bytes += written;
        ++built.files;
    }
}

}  // namespace

const std::vector<Shape>& shapes() {
    // The names must match the tests in build(), and the sizes in the descriptions hold for a
    // scale of 1. The flag is false wherever system files are copied, since their matches are not
    // known beforehand.
    static const std::vector<Shape> all = {
        {"TODAY", "200 MB, 4,025 files in 259 directories, 8.3 upper-case names", true},
        {"REAL", "/usr/include and /usr/share/doc (text files) beside a 170 MB source tree, long lower-case names",
         false},
        {"SHARE", "the text files of /usr/share as they are (documentation, data, scripts), long lower-case names",
         false},
        {"PYLIB", "the .py files of /usr/lib/python3.11, a real source tree of packages", false},
        {"DEEP1", "10,000 files of 2 KB, 100 directories of long names 1 level deep", true},
        {"DEEP8", "10,000 files of 2 KB, 100 directories of long names 8 levels deep", true},
        {"DEEP17", "10,000 files of 2 KB, 100 directories of long names 17 levels deep", true},
        {"WIDE", "100,000 files of 512 bytes with long names in one directory", true},
        {"TINY", "200,000 files of 1 KB in 200 directories", true},
        {"HUGE", "2 files of 1 GiB", true},
        {"DENSE", "one file of 128 MiB, the literal on every line", true},
    };
    return all;
}

// The path is relative, so the caller must be in the wanted directory first. A name that matches
// no branch builds nothing and returns zero counts. Scale and literal have no effect on the purely
// copied shapes.
Built build(const Shape& shape, double scale, const char* literal) {
    Built built;
    const std::string top = shape.name;
    const std::string name = top;
    if (name == "TODAY") {
        Tree tree;
        generate(top, scaled(200, scale), literal, tree);
        built.files = tree.files;
        built.bytes = tree.bytes;
    } else if (name == "REAL") {
        copy_texts("/usr/include", top + "/include", built);
        copy_texts("/usr/share/doc", top + "/doc", built);
        source_tree(top + "/src", scaled(170, scale), literal, built);
    } else if (name == "SHARE") {
        copy_texts("/usr/share", top, built);
    } else if (name == "PYLIB") {
        copy_texts("/usr/lib/python3.11", top, built, ".py");
    } else if (name.rfind("DEEP", 0) == 0) {
        // The depth is read from the digits after the four letters: DEEP17 gives 17.
        deep(top, std::atoi(name.c_str() + 4), scaled(10000, scale), literal, built);
    } else if (name == "WIDE") {
        fs::create_directories(top);
        fill_dirs({top}, scaled(100000, scale), 512, "a-long-file-name-in-a-wide-directory", literal, built);
    } else if (name == "TINY") {
        std::vector<std::string> dirs;
        char part[64];
        for (int d = 0; d < 200; ++d) {
            std::snprintf(part, sizeof part, "/tiny-files-directory-%03d", d);
            dirs.push_back(top + part);
            fs::create_directories(dirs.back());
        }
        fill_dirs(dirs, scaled(200000, scale), 1024, "small-note", literal, built);
    } else if (name == "HUGE") {
        // Scaling is done in whole MiB before the shift, so the smallest file asked for is 1 MiB
        // and a scale of 0.5 asks for 512 MiB.
        repeated(top, {"huge-log-file-one.txt", "huge-log-file-two.txt"}, scaled(1024, scale) << 20, false,
                 literal, built);
    } else if (name == "DENSE") {
        repeated(top, {"every-line-holds-it.txt"}, scaled(128, scale) << 20, true, literal, built);
    }
    return built;
}

}  // namespace bench
