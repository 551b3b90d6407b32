#include "dos/dir.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/host.h"

namespace dos::detail {

size_t Table::position(std::string_view dos) const {
    KeptDosName key;
    if (dos.size() > sizeof key.text || dos.find('\0') != std::string_view::npos) return entries.size();
    std::memcpy(key.text, dos.data(), dos.size());
    const DirEntry* end_listed = entries.begin() + listed;
    const DirEntry* it = std::lower_bound(entries.begin(), end_listed, key,
                                          [](const DirEntry& e, const KeptDosName& k) { return e.dos < k; });
    if (it == end_listed || !(it->dos == key))
        it = std::find_if(end_listed, entries.end(), [&](const DirEntry& e) { return e.dos == key; });
    return size_t(it - entries.begin());
}

const DirEntry* Table::find(std::string_view dos) const {
    size_t at = position(dos);
    return at == entries.size() || entries[at].gone ? nullptr : &entries[at];
}

const char* Table::keep_name(std::string_view name) {
    char* kept = added.emplace_back(std::make_unique_for_overwrite<char[]>(name.size() + 1)).get();
    std::memcpy(kept, name.data(), name.size());
    kept[name.size()] = 0;
    return kept;
}

namespace {

struct Slot {
    std::string dir;
    std::shared_ptr<Table> table;
};

// Most recently used first. Bounded in tables and in entries, so that a
// walk over a large tree keeps only the directories it is working in.
std::vector<Slot> cache;
constexpr size_t max_tables = 32;
constexpr size_t max_entries = 400000;


// Reads every entry name of the directory open at fd (one getdents pass
// from where its descriptor stands) and gives them their DOS names.
bool read_table(int fd, Table& t) {
    timespec start = coarse_now();
    struct stat st;
    // Its status through ".", which only a directory that may be searched
    // gives: one that may be listed but not searched (read permission
    // without execute) has entries that can be neither looked at nor
    // opened, and fails here with EACCES like one that cannot be read.
    if (fstatat(fd, ".", &st, 0) != 0) return false;
    t.dev = st.st_dev;
    t.ino = st.st_ino;
    t.mtime = st.st_mtim;
    t.ctime = st.st_ctim;
    t.racy = not_before(st.st_mtim, start) || not_before(st.st_ctim, start);

    // One buffer a thread: directories are also read ahead of the walk.
    thread_local char buf[1 << 16];
    for (;;) {
        ssize_t n = getdents64(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t off = 0; off < n;) {
            auto* d = reinterpret_cast<dirent64*>(buf + off);
            off += d->d_reclen;
            std::string_view name(d->d_name);
            if (name == "." || name == "..") continue;
            // The names may still move while the directory is read: an
            // entry holds its name's offset until the last reading.
            const size_t at = t.names.size();
            std::memcpy(t.names.append(name.size() + 1), name.data(), name.size() + 1);
            *t.entries.append(1) = DirEntry{reinterpret_cast<const char*>(at), {}, d->d_type, d->d_ino};
        }
    }
    for (DirEntry& e : t.entries) e.real = t.names.data() + uintptr_t(e.real.data());

    auto by_real = [](const DirEntry& a, const DirEntry& b) { return std::strcmp(a.real.data(), b.real.data()) < 0; };
    std::sort(t.entries.begin(), t.entries.end(), by_real);
    assign_names(t.entries);
    t.entries.shrink_to(size_t(std::remove_if(t.entries.begin(), t.entries.end(),
                                              [](const DirEntry& e) { return e.dos.empty(); }) -
                               t.entries.begin()));
    std::sort(t.entries.begin(), t.entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.dos < b.dos; });
    t.listed = t.entries.size();
    return true;
}

bool read_table(const std::string& dir, Table& t) {
    HostFd fd(open_no_links(dir.c_str(), O_RDONLY | O_DIRECTORY));
    return fd.ok() && read_table(fd.get(), t);
}

std::vector<Slot>::iterator slot_of(const std::string& dir) {
    return std::find_if(cache.begin(), cache.end(), [&](const Slot& s) { return s.dir == dir; });
}

void keep(const std::string& dir, std::shared_ptr<Table> table) {
    auto it = slot_of(dir);
    if (it != cache.end()) cache.erase(it);
    cache.insert(cache.begin(), Slot{dir, std::move(table)});
    size_t total = 0;
    size_t n = 0;
    while (n < cache.size() && n < max_tables && (n == 0 || total + cache[n].table->entries.size() <= max_entries))
        total += cache[n++].table->entries.size();
    cache.resize(n);
}

// The cached table of dir brought up to date with a change this program has
// just made; null when there is none or the directory has moved. The table
// takes the directory's new time stamps as its own: reading it again after
// each change of ours would make a run that creates and deletes its work
// file beside many files quadratic. The price: a change by another process
// in the same clock tick as one of ours stays unseen until the directory
// changes again.
Table* updated(const std::string& dir) {
    auto it = slot_of(dir);
    if (it == cache.end()) return nullptr;
    struct stat st;
    Table& t = *it->table;
    if (lstat(dir.c_str(), &st) != 0 || st.st_dev != t.dev || st.st_ino != t.ino) {
        cache.erase(it);
        return nullptr;
    }
    t.mtime = st.st_mtim;
    t.ctime = st.st_ctim;
    return &t;
}

}  // namespace

bool same_status(const Table& t, const struct stat& st) {
    return t.dev == st.st_dev && t.ino == st.st_ino && t.mtime == st.st_mtim &&
           t.ctime == st.st_ctim;
}

std::shared_ptr<Table> dir_table(const std::string& dir) {
    struct stat st;
    auto it = slot_of(dir);
    int status = lstat(dir.c_str(), &st);
    if (status != 0 || !S_ISDIR(st.st_mode)) {
        if (status == 0 || errno == ENOTDIR) errno = ENOENT;  // not a directory: not found
        if (it != cache.end()) cache.erase(it);
        return nullptr;
    }
    if (it != cache.end() && same_status(*it->table, st) && !it->table->racy) {
        std::shared_ptr<Table> t = it->table;
        if (it != cache.begin()) std::rotate(cache.begin(), it, it + 1);
        return t;
    }
    auto t = std::make_shared<Table>();
    if (!read_table(dir, *t)) {
        if (it != cache.end()) cache.erase(it);
        return nullptr;
    }
    keep(dir, t);
    return t;
}

std::shared_ptr<Table> read_dir(int fd, bool rewind) {
    auto t = std::make_shared<Table>();
    if (rewind && lseek(fd, 0, SEEK_SET) != 0) return nullptr;
    return read_table(fd, *t) ? t : nullptr;
}

bool describes(const Table& t, int fd) {
    struct stat st;
    return !t.racy && fstat(fd, &st) == 0 && same_status(t, st);
}

void remember(const std::string& dir, std::shared_ptr<Table> table) {
    if (dir.size() < PATH_MAX) keep(dir, std::move(table));
}

const DirEntry* find_entry(const std::string& dir, std::string_view dos,
                           std::shared_ptr<Table>& table) {
    table = dir_table(dir);
    if (!table) return nullptr;
    const DirEntry* e = table->find(dos);
    if (!e) errno = ENOENT;
    return e;
}

void note_created(const std::string& dir, std::string_view real, const DosName& form) {
    Table* t = updated(dir);
    if (!t) return;
    size_t at = t->position(form.view());
    if (at == t->entries.size()) {
        t->entries.push_back(DirEntry{t->keep_name(real), form, DT_REG});
        return;
    }
    DirEntry& e = t->entries[at];
    if (!e.gone) {  // not the free name it was a moment ago
        forget_table(dir);
        return;
    }
    // A work file comes and goes under one name: its name is kept once.
    e = DirEntry{e.real == real ? e.real : RealName(t->keep_name(real)), form, DT_REG};
}

void note_removed(const std::string& dir, std::string_view dos) {
    Table* t = updated(dir);
    if (!t) return;
    size_t at = t->position(dos);
    DosName own;
    DirEntry* e = at == t->entries.size() ? nullptr : &t->entries[at];
    // Only the removal of a name that held its own form, that nobody else
    // wanted and that no alias could want (no '~') leaves every other DOS
    // name as a fresh reading would give it.
    if (!e || e->gone || e->contested || !own_form(e->real, own) || own.view() != dos ||
        dos.find('~') != std::string_view::npos) {
        forget_table(dir);
        return;
    }
    e->gone = true;
}

void forget_table(const std::string& dir) {
    auto it = slot_of(dir);
    if (it != cache.end()) cache.erase(it);
}

}  // namespace dos::detail
