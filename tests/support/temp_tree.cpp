/*
 * Gives a test a directory of its own and moves the process into it, then reads and writes files
 * there by host calls and looks at them through the DOS layer. The host helpers throw
 * std::runtime_error when a file or directory cannot be made or opened, while search() and
 * read_dos() show a failure in what they return. The current directory belongs to the whole
 * process, so nested trees must end in reverse order.
 */
#include "support/temp_tree.h"

#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dos.h"
#include "dos/path.h"

namespace test {

namespace {
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// The result 0 keeps nftw walking, so one entry that cannot be removed does not stop the rest.
int remove_one(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}
}  // namespace

TempTree::TempTree(const char* base) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) previous = cwd;
    if (!base) base = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    std::string tmpl = std::string(base) + "/dostXXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    if (!mkdtemp(tmpl.data())) fail("mkdtemp " + tmpl);
    char real[PATH_MAX];
    // The base may lead through symbolic links; root is kept in resolved form.
    if (!realpath(tmpl.c_str(), real)) fail("realpath " + tmpl);
    root = real;
    if (chdir(root.c_str()) != 0) fail("chdir " + root);
}

TempTree::~TempTree() {
    if (!previous.empty() && chdir(previous.c_str()) != 0) chdir("/");
    // FTW_DEPTH visits a directory after its contents, so it is empty when removed; FTW_PHYS does
    // not follow links, so their targets stay.
    nftw(root.c_str(), remove_one, 64, FTW_DEPTH | FTW_PHYS);
}

std::string TempTree::dos() const {
    std::string out;
    if (!dos::detail::dos_path_of(root, out)) fail("no DOS path for " + root);
    return out;
}

void TempTree::write(const std::string& rel, const std::string& bytes, mode_t mode) const {
    std::string p = host(rel);
    ::unlink(p.c_str());
    // The old name was unlinked first, so this makes a new file even over a read-only one. The
    // umask cuts the mode given here; fchmod then sets it exactly.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) fail("create " + p);
    bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::fchmod(fd, mode);
    ::close(fd);
    if (!ok) fail("write " + p);
}

std::string TempTree::read(const std::string& rel) const {
    std::string p = host(rel);
    int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) fail("open " + p);
    std::string out;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    ::close(fd);
    return out;
}

void TempTree::mkdir(const std::string& rel, mode_t mode) const {
    std::string p = host(rel);
    if (::mkdir(p.c_str(), mode) != 0) fail("mkdir " + p);
}

std::vector<Found> search(const std::string& pattern, int attrib) {
    std::vector<Found> out;
    dos::ffblk blk;
    for (int r = dos::findfirst(pattern.c_str(), &blk, attrib); r == 0; r = dos::findnext(&blk))
        out.push_back({blk.ff_name, blk.ff_attrib});
    return out;
}

std::vector<std::string> names(const std::vector<Found>& found) {
    std::vector<std::string> out;
    for (const Found& f : found) out.push_back(f.name);
    return out;
}

std::string read_dos(const std::string& dos_path, const char* mode) {
    dos::Stream* s = dos::fopen(dos_path.c_str(), mode);
    if (!s) return "<none>";
    std::string out;
    char buf[4096];
    for (size_t n; (n = dos::fread(buf, 1, sizeof buf, s)) > 0;) out.append(buf, n);
    dos::fclose(s);
    return out;
}

}  // namespace test
