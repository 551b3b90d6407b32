// Directory search: findfirst and findnext over a directory's table of DOS
// names, each entry's attributes taken from its status as it is reached,
// relative to the directory's handle that the search holds.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dos.h"
#include "dos/host.h"
#include "dos/path.h"
#include "dos/search_state.h"

namespace dos {

Search::~Search() {
    if (dirfd >= 0) close(dirfd);
}

namespace {

constexpr uint8_t kinds = FA_HIDDEN | FA_SYSTEM | FA_DIREC;

// Directories and regular files are what they are; everything else
// (symbolic links included, which are never followed) is a system entry.
uint8_t attributes(const struct stat& st, std::string_view real) {
    uint8_t a = S_ISDIR(st.st_mode) ? FA_DIREC : S_ISREG(st.st_mode) ? FA_ARCH : FA_SYSTEM;
    if (!S_ISLNK(st.st_mode) && (st.st_mode & 0222) == 0) a |= FA_RDONLY;
    if (real[0] == '.') a |= FA_HIDDEN;
    return a;
}

// An entry is returned when each of its hidden, system and directory bits
// was asked for; normal files always are.
bool wanted(uint8_t attrib, uint8_t asked) { return (attrib & kinds & ~asked) == 0; }

// What the directory entry's type already rules out, saving its lstat.
bool may_be_wanted(const detail::DirEntry& e, uint8_t asked) {
    if (e.real[0] == '.' && !(asked & FA_HIDDEN)) return false;
    switch (e.type) {
    case DT_REG: return true;
    case DT_DIR: return asked & FA_DIREC;
    case DT_UNKNOWN: return true;
    default: return asked & FA_SYSTEM;
    }
}

// DOS packed date and time (local time), held to the years DOS can show.
void convert_stamp(time_t t, uint16_t& time_out, uint16_t& date_out) {
    struct tm tm;
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        time_out = 0;
        date_out = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    if (tm.tm_year > 207) {
        time_out = (23 << 11) | (59 << 5) | 29;
        date_out = (127 << 9) | (12 << 5) | 31;  // 2107-12-31
        return;
    }
    time_out = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date_out = uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// The same; files of one tree are often written in the same second: the last
// conversion is kept, as the zone's rules are looked up on every call.
void dos_stamp(time_t t, uint16_t& time_out, uint16_t& date_out) {
    static time_t last_t = 0;
    static uint16_t last_time = 0, last_date = 0;
    static bool known = false;
    if (known && t == last_t) {
        time_out = last_time;
        date_out = last_date;
        return;
    }
    convert_stamp(t, time_out, date_out);
    last_t = t;
    last_time = time_out;
    last_date = date_out;
    known = true;
}

void fill(ffblk* blk, std::string_view name, const struct stat& st, uint8_t attrib) {
    std::memset(blk->ff_reserved, 0, sizeof blk->ff_reserved);
    blk->ff_attrib = attrib;
    dos_stamp(st.st_mtime, blk->ff_ftime, blk->ff_fdate);
    blk->ff_fsize = S_ISREG(st.st_mode) ? int32_t(std::min<off_t>(st.st_size, INT32_MAX)) : 0;
    std::memcpy(blk->ff_name, name.data(), name.size());
    blk->ff_name[name.size()] = 0;
    blk->ff_dev = st.st_dev;
    blk->ff_ino = st.st_ino;
    blk->ff_nlink = st.st_nlink;
}

// A regular file or a directory as its directory lists it, its status not
// taken: its kind, hidden by its name.
void fill_listed(ffblk* blk, const detail::DirEntry& e, dev_t dev) {
    std::memset(blk->ff_reserved, 0, sizeof blk->ff_reserved);
    blk->ff_attrib = uint8_t((e.type == DT_DIR ? FA_DIREC : FA_ARCH) | (e.real[0] == '.' ? FA_HIDDEN : 0));
    blk->ff_ftime = blk->ff_fdate = 0;
    blk->ff_fsize = 0;
    const std::string_view dos = e.dos.view();
    std::memcpy(blk->ff_name, dos.data(), dos.size());
    blk->ff_name[dos.size()] = 0;
    blk->ff_dev = dev;
    blk->ff_ino = e.ino;
    blk->ff_nlink = 0;
}

int step(ffblk* blk) {
    Search& s = *blk->ff_search;
    struct stat st;
    s.current = -1;
    s.listed_only = false;
    while (s.dots) {
        const char* name = (s.dots & 1) ? "." : "..";
        s.dots &= (s.dots & 1) ? ~1u : ~2u;
        if ((s.attrib & FA_DIREC) && fstatat(s.dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            fill(blk, name, st, FA_DIREC);
            s.dot = name;
            return 0;
        }
    }
    while (s.next < s.order.size()) {
        uint32_t i = s.order[s.next++];
        const detail::DirEntry& e = s.table->entries[i];
        if (e.gone || !may_be_wanted(e, s.attrib)) continue;
        const bool as_listed = e.type == DT_REG ? s.files_as_listed : e.type == DT_DIR && s.dirs_as_listed;
        if (as_listed && e.ino != 0) {
            fill_listed(blk, e, s.table->dev);
            s.current = i;
            s.listed_only = true;
            return 0;
        }
        if (fstatat(s.dirfd, e.real.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone since
        uint8_t a = attributes(st, e.real);
        if (!wanted(a, s.attrib)) continue;
        fill(blk, e.dos.view(), st, a);
        s.current = i;
        return 0;
    }
    blk->ff_search.reset();
    errno = ENOENT;  // no more files
    return -1;
}

// A search of the directory open at fd, read into table and lying on a
// file system of type fs_type, for the entries whose DOS names match the
// last component of a pattern ("." and ".." among them only with_dots).
int start(ffblk* blk, int fd, std::shared_ptr<detail::Table> table, std::string host, std::string_view last,
          int attrib, unsigned long fs_type, bool with_dots) {
    auto s = std::make_shared<Search>();
    s->dirfd = fd;
    s->table = table;
    s->now = std::move(table);
    s->host = std::move(host);
    s->attrib = uint8_t(attrib);
    s->fs_type = fs_type;
    s->files_as_listed = (attrib & FIND_STATUS_AT_OPEN) && detail::lists_own_inodes(fs_type);
    s->dirs_as_listed = (attrib & FIND_STATUS_AT_OPEN) && detail::lists_own_directories(fs_type);
    detail::Layout want = detail::layout(last);
    if (with_dots && s->host != "/") {  // the root has no "." and ".."
        if (detail::matches(want, detail::layout("."))) s->dots |= 1;
        if (detail::matches(want, detail::layout(".."))) s->dots |= 2;
    }
    // "*.*" and the like take every name: no name needs its layout then.
    const bool every_name = std::count(std::begin(want.pos), std::end(want.pos), '?') == sizeof want.pos;
    const auto& entries = s->table->entries;
    // A table as read, without a gone entry, is taken whole in its own
    // order; else the entries are picked.
    detail::Matching& order = s->order;
    const bool whole = every_name && s->table->listed == entries.size() &&
                       std::none_of(entries.begin(), entries.end(), [](const detail::DirEntry& e) { return e.gone; });
    if (!whole) {
        order.picked.reserve(every_name ? entries.size() : 0);
        for (uint32_t i = 0; i < entries.size(); ++i)
            if (!entries[i].gone && (every_name || detail::matches(want, detail::layout(entries[i].dos.view()))))
                order.picked.push_back(i);
        // Only entries created since the reading can stand out of order.
        auto by_name = [&](uint32_t a, uint32_t b) { return entries[a].dos < entries[b].dos; };
        if (s->table->listed < entries.size() && !std::is_sorted(order.picked.begin(), order.picked.end(), by_name))
            std::sort(order.picked.begin(), order.picked.end(), by_name);
    }
    order.count = whole ? entries.size() : order.picked.size();

    blk->ff_search = std::move(s);
    return step(blk);
}

// A pattern of names as the tables compare it: upper case, trailing blanks
// dropped.
std::string name_pattern(const char* names) {
    std::string_view p(names);
    while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
    std::string out(p);
    for (char& c : out) c = detail::upper(c);
    return out;
}

}  // namespace

namespace detail {

const DirEntry* found_entry(const ffblk* blk) {
    const Search* s = blk->ff_search.get();
    if (!s || s->current < 0 || s->table->entries[size_t(s->current)].gone) {
        errno = ENOENT;
        return nullptr;
    }
    return &s->table->entries[size_t(s->current)];
}

const DirEntry* still_named(const ffblk* blk) {
    Search* s = blk->ff_search.get();
    if (!s || s->current < 0) {
        errno = ENOENT;
        return nullptr;
    }
    const DirEntry& found = s->table->entries[size_t(s->current)];
    bool unchanged = describes(*s->now, s->dirfd);
    // The table read is still the latest: the entry bears the name it was
    // given there, unless this program has removed it since.
    if (unchanged && s->now == s->table) {
        if (!found.gone) return &found;
        errno = ENOENT;
        return nullptr;
    }
    if (!unchanged) {
        std::shared_ptr<Table> now = read_dir(s->dirfd, true);
        if (!now) return nullptr;
        remember(s->host, now);
        s->now = std::move(now);
    }
    const DirEntry* e = s->now->find(found.dos.view());
    if (!e || e->real.view() != found.real.view()) {
        errno = ENOENT;
        return nullptr;
    }
    return &found;
}

bool mounted(int fd) {
    struct statx sx;
    return statx(fd, "", AT_EMPTY_PATH, 0, &sx) == 0 && (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
           (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

bool listed_only(const ffblk* blk) { return blk->ff_search && blk->ff_search->listed_only; }

void complete_listed(ffblk* blk, const struct stat& st) {
    Search* s = blk->ff_search.get();
    if (!s || !s->listed_only || s->current < 0) return;
    const DirEntry& e = s->table->entries[size_t(s->current)];
    fill(blk, e.dos.view(), st, attributes(st, e.real));
    s->listed_only = false;
}

bool entry_status(const ffblk* blk, struct stat& st) {
    const Search* s = blk->ff_search.get();
    return s && s->current >= 0 &&
           fstatat(s->dirfd, s->table->entries[size_t(s->current)].real.data(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace detail

void found_host_path(const ffblk* blk, char* buf, size_t size) {
    if (size == 0) return;
    Search* s = blk->ff_search.get();
    if (!s) {
        std::snprintf(buf, size, "?");
        return;
    }
    // Every file of a directory lies there: one question for all of them.
    if (s->told.empty()) {
        char proc[32], path[PATH_MAX];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", s->dirfd);
        ssize_t n = readlink(proc, path, sizeof path);
        s->told = n > 0 && size_t(n) < sizeof path ? std::string(path, size_t(n)) : "?";
    }
    const char* sep = s->told == "/" ? "" : "/";
    std::snprintf(buf, size, "%s%s%s", s->told.c_str(), sep, ff_real(blk));
}

const char* ff_real(const ffblk* blk) {
    const Search* s = blk->ff_search.get();
    if (!s) return "";
    return s->current < 0 ? s->dot : s->table->entries[size_t(s->current)].real.data();
}

bool real_name_matches(const ffblk* blk, const char* glob) { return name_fits_glob(ff_real(blk), glob); }

bool name_fits_glob(const char* real, const char* glob) { return fnmatch(glob, real, 0) == 0; }

int findfirst(const char* pattern, ffblk* blk, int attrib) {
    blk->ff_search.reset();
    detail::Location at;
    if (detail::locate(pattern, at) != 0) return -1;
    std::shared_ptr<detail::Table> table = detail::dir_table(at.dir);
    if (!table) return -1;
    int fd = detail::open_no_links(at.dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return -1;
    return start(blk, fd, std::move(table), std::move(at.dir), at.last, attrib, detail::fs_type(fd), true);
}

int findfirst_in(const ffblk* parent, const char* names, ffblk* blk, int attrib) {
    blk->ff_search.reset();
    const detail::DirEntry* e = detail::still_named(parent);
    if (!e) return -1;
    const Search& up = *parent->ff_search;
    detail::HostFd fd(detail::open_at(up.dirfd, e->real.data(), O_RDONLY | O_DIRECTORY));
    if (!fd.ok()) {
        // Gone, or something else stands under the name now; any other
        // reason (permission, too many open files) is the system's.
        if (errno == ENOTDIR || errno == ELOOP) errno = ENOENT;
        return -1;
    }
    std::shared_ptr<detail::Table> table = detail::listed_ahead(fd.get(), parent->ff_dev, parent->ff_ino);
    if (!table) table = detail::read_dir(fd.get(), false);
    if (!table) return -1;
    // As listed, a directory mounted over its name is the one it covers.
    if ((table->dev != parent->ff_dev || table->ino != parent->ff_ino) &&
        !(up.listed_only && detail::mounted(fd.get()))) {
        errno = ENOENT;  // another directory stands under the name now
        return -1;
    }
    // On its parent's device a directory lies on its parent's file system.
    unsigned long fs_type = table->dev == up.table->dev ? up.fs_type : detail::fs_type(fd.get());
    std::string host = detail::join(up.host, e->real);
    detail::remember(host, table);
    return start(blk, fd.release(), std::move(table), std::move(host), name_pattern(names), attrib, fs_type,
                 false);
}

int findnext(ffblk* blk) {
    if (!blk->ff_search) {
        errno = ENOENT;
        return -1;
    }
    return step(blk);
}

}  // namespace dos
