/*
 * Walks DOS paths down the host's directories, and turns host paths back into DOS form. locate
 * starts at the root or the working directory and lets enter replace that directory by one
 * sub-directory after another; the last component is not looked up until find_last, so a path to a
 * file that does not exist still resolves. exact_host_path works on the text alone and reads no
 * directory. dos_path_of goes the other way, matching real names in each directory's table and
 * collecting their DOS names.
 */
#include "dos/path.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/host.h"

namespace dos::detail {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool current_dir(std::string& out) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return false;
    out = buf;
    return true;
}

// Moves dir into its sub-directory named comp (a DOS name, ".", "..").
bool enter(std::string& dir, std::string_view comp) {
    if (comp == ".") return true;
    if (comp == "..") {
        if (dir == "/") {
            errno = ENOENT;
            return false;
        }
        // "/home/a" is cut at its last slash to "/home"; "/home" has that slash at 0, so the
        // minimum of 1 keeps "/" rather than an empty path.
        dir.resize(std::max<size_t>(1, dir.rfind('/')));
        return true;
    }
    // 12 is the longest 8.3 name, dot included, and also the size of key, which gets no
    // terminator.
    if (comp.empty() || comp.size() > 12) {
        errno = ENOENT;
        return false;
    }
    char key[12];
    std::transform(comp.begin(), comp.end(), key, upper);
    std::shared_ptr<Table> table;
    const DirEntry* e = find_entry(dir, {key, comp.size()}, table);
    if (!e) return false;
    std::string sub = join(dir, e->real);
    struct stat st;
    // Some file systems leave the type unknown; lstat then decides, and as it does not follow a
    // symbolic link, a link fails here too.
    if (e->type != DT_DIR &&
        (e->type != DT_UNKNOWN || lstat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        errno = ENOENT;
        return false;
    }
    dir = std::move(sub);
    return true;
}

}  // namespace

int locate(const char* path, Location& out) {
    std::string_view p(path);
    if (p.size() >= 2 && p[1] == ':') {
        if (upper(p[0]) != 'C') {
            errno = ENOENT;
            return -1;
        }
        p.remove_prefix(2);
    }
    // "C:NAME" without a separator is relative to the working directory, just like "NAME".
    if (!p.empty() && is_separator(p[0])) out.dir = "/";
    else if (!current_dir(out.dir)) return -1;

    // The index just past the last separator, or 0 without one: "\DOS\EDIT.EXE" gives 5, so dirs
    // is "\DOS\" and last "EDIT.EXE".
    size_t cut = std::find_if(p.rbegin(), p.rend(), is_separator).base() - p.begin();
    std::string_view dirs = p.substr(0, cut);
    std::string_view last = trim_blanks(p.substr(cut));
    while (!dirs.empty()) {
        size_t end = std::find_if(dirs.begin(), dirs.end(), is_separator) - dirs.begin();
        std::string_view comp = dirs.substr(0, end);
        dirs.remove_prefix(std::min(dirs.size(), end + 1));
        if (comp.empty()) continue;  // the root's separator, or a doubled one
        if (!enter(out.dir, trim_blanks(comp))) return -1;
    }
    if (last == "." || last == "..") {
        if (!enter(out.dir, last)) return -1;
        last = {};
    }
    out.last.resize(last.size());
    std::transform(last.begin(), last.end(), out.last.begin(), upper);
    return 0;
}

bool exact_host_path(const char* path, std::string& out) {
    std::string_view p(path);
    if (p.size() >= 2 && p[1] == ':') {
        if (upper(p[0]) != 'C') return false;
        p.remove_prefix(2);
    }
    out.clear();
    if (!p.empty() && is_separator(p[0])) out.push_back('/');
    while (!p.empty()) {
        size_t end = std::find_if(p.begin(), p.end(), is_separator) - p.begin();
        std::string_view comp = p.substr(0, end);
        bool last = end == p.size();
        // The last component has no separator after it, so end + 1 would pass the end, which
        // remove_prefix does not allow.
        p.remove_prefix(std::min(p.size(), end + 1));
        if (comp.empty() && !last) continue;  // the root's separator, or a doubled one
        DosName form;
        // "." and ".." are no 8.3 names, nor is an empty last component.
        if (!own_form(trim_blanks(comp), form)) return false;
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(form.view());
        if (last) return true;
    }
    return false;  // the path ends in a separator
}

const DirEntry* find_last(const Location& at, std::shared_ptr<Table>& table) {
    if (at.last.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return find_entry(at.dir, at.last, table);
}

// On failure out may hold the part converted so far.
bool dos_path_of(const std::string& real, std::string& out) {
    out = "C:";
    std::string dir = "/";
    std::string_view rest(real);
    while (!rest.empty()) {
        size_t end = std::min(rest.find('/'), rest.size());
        std::string_view comp = rest.substr(0, end);
        rest.remove_prefix(std::min(rest.size(), end + 1));
        if (comp.empty()) continue;
        std::shared_ptr<Table> table = dir_table(dir);
        if (!table) return false;
        auto it = std::find_if(table->entries.begin(), table->entries.end(),
                               [&](const DirEntry& e) { return !e.gone && e.real == comp; });
        if (it == table->entries.end()) return false;
        out.push_back('\\');
        out.append(it->dos.view());
        dir = join(dir, comp);
    }
    // The host's root has no components; a bare "C:" would mean the working directory to locate.
    if (out.size() == 2) out.push_back('\\');
    return true;
}

}  // namespace dos::detail
