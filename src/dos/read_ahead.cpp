#include "dos/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <map>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "dos/dir.h"
#include "dos/host.h"
#include "dos/search_state.h"
#include "dos/stream.h"

namespace dos {

namespace {

// The walk's thread never waits for a worker, nor takes the lock for a
// file: on a busy machine a thread that sleeps waits for a processor when
// it is woken. An entry's state is therefore changed by exchange: the walk
// takes an entry it reaches (TAKEN), whatever a worker is doing with it,
// and a worker hands over what it made only when the entry is still its
// own (BUSY to READY), else drops it itself.

struct Dir;

// A file as a worker opened and read it.
struct FileRead {
    int fd = -1;  // -1 when the opening failed: the walk opens it itself
    struct stat st {};
    std::vector<detail::AheadRead> reads;
    size_t bytes = 0;  // the memory its reads hold
    // Counted: nothing read is kept but what record processing kept of it
    // (its memory then counted in bytes), and the file is closed (fd -1,
    // its status kept).
    long records = -1;
    std::vector<char> kept;
    bool open() const { return fd >= 0 || records >= 0; }
};

enum State : uint8_t { WAITING, BUSY, READY, TAKEN };

// One entry of a directory read ahead, in the walk's order: a file to
// read, or a sub-directory to list. What a worker made is the walk's once
// the state reads READY.
struct Entry {
    const char* real = nullptr;  // kept by the directory's table
    bool is_dir = false;
    std::atomic<uint8_t> state{WAITING};
    std::unique_ptr<FileRead> file;
    std::unique_ptr<Dir> dir;  // listed; null when it could not be

    bool exchange(uint8_t from, uint8_t to) { return state.compare_exchange_strong(from, to); }
};

// A directory whose entries are read ahead. Its descriptor is its own.
struct Dir {
    std::shared_ptr<detail::Table> table;  // keeps the names
    // The descriptor: its own, or the walk's search's, which it then keeps.
    std::shared_ptr<Search> search;
    int fd = -1;
    unsigned long fs_type = 0;
    std::unique_ptr<Entry[]> entries;
    size_t count = 0;
    size_t unclaimed = 0;        // workers: nothing before it waits, nor anything in it
    size_t passed = 0;           // the walk: it is past the entries before it
    std::atomic<unsigned> busy{0};  // entries a worker is reading or listing
    ~Dir() {
        if (fd >= 0 && !search) close(fd);
    }
};

using DirKey = std::pair<dev_t, ino_t>;

// The state shared by the walk's thread and the workers. It is never
// destroyed: a program that ends in the middle of a run leaves its
// workers to the end of the process.
struct Shared {
    // Under the lock: the trees, the directories by identity, the workers'
    // places in the trees.
    std::mutex lock;
    std::condition_variable work;  // an entry waits, the budget freed, or stop
    // The trees read ahead, the walk's first: the directory it started in
    // (or one whose parent was not read ahead), its sub-directories as
    // they are listed.
    std::list<std::unique_ptr<Dir>> roots;
    std::map<DirKey, Dir*> dirs;
    // Directories the walk is done with: freed by a worker once none reads
    // one of their entries (a directory's table is many blocks of another
    // thread's memory, which the walk's thread would wait to give back).
    std::vector<std::unique_ptr<Dir>> dropped;
    std::vector<std::thread> workers;
    Wanted wanted = nullptr;
    bool subdirs = false;
    RecordCount count;
    bool binary = false;
    bool stopping = false;
    unsigned idle = 0;  // workers waiting
    // Read and not yet taken; workers over the budget are woken once half
    // of it is free again, not for every file taken.
    std::atomic<size_t> bytes{0}, files{0};
    std::atomic<size_t> counted{0};  // files counted and not yet taken
    std::atomic<bool> over_budget{false};
    // Buffers for reads and descriptors to close, handed over by the walk
    // a batch at a time.
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<int> to_close;
    std::vector<std::unique_ptr<FileRead>> file_reads;
    std::vector<std::vector<char>> kept;
};
Shared& shared = *new Shared;

// The walk's thread alone: whether files are read ahead, and the directory
// it last took a file from.
bool active = false;
std::thread::id walk_thread;
Dir* walk_dir = nullptr;
DirKey walk_key{};

// The most directories listed ahead (each holds a descriptor).
constexpr size_t MAX_AHEAD_DIRS = 128;
// A directory the walk has read itself is read ahead from this many
// entries on.
constexpr size_t FEW_ENTRIES = 8;
// Buffers kept for the workers' next reads (64 KiB each).
constexpr size_t SPARE_BUFFERS = 32;
// A worker claims at most this many files of a directory at a time.
constexpr size_t CLAIMED = 8;
// The walk hands over buffers and descriptors this many at a time.
constexpr size_t HANDED_OVER = 64;
// The walk's thread: buffers and descriptors not yet handed over.
std::vector<std::unique_ptr<char[]>> returned;
std::vector<int> closing;
std::vector<std::unique_ptr<FileRead>> returned_reads;
std::vector<std::vector<char>> returned_kept;

// The reads the stream itself would make from the file's start:
// STREAM_BUFFER bytes each, the last one short at the file's size or empty
// at its end. Whether the whole file was read (without a failure).
bool read_reads(FileRead& file, std::unique_ptr<char[]> spare) {
    off_t at = 0;
    while (file.bytes < MAX_AHEAD_BYTES) {
        detail::AheadRead r;
        r.bytes = spare ? std::move(spare) : std::make_unique_for_overwrite<char[]>(detail::STREAM_BUFFER);
        do r.n = ::read(file.fd, r.bytes.get(), detail::STREAM_BUFFER);
        while (r.n < 0 && errno == EINTR);
        if (r.n < 0) r.error = errno;
        file.bytes += detail::STREAM_BUFFER;
        const ssize_t n = r.n;
        file.reads.push_back(std::move(r));
        if (n <= 0) return n == 0;
        at += n;
        if (size_t(n) < detail::STREAM_BUFFER && at == file.st.st_size) return true;
    }
    return false;
}

// A file opened and read; when read whole, its records counted, and its
// reads kept only when record processing is to read them.
void read_file(int dirfd, const char* real, FileRead& file, std::unique_ptr<char[]> spare) {
    file.fd = detail::open_at(dirfd, real, O_RDONLY | O_NONBLOCK);
    if (file.fd < 0) return;
    if (fstat(file.fd, &file.st) != 0 || !S_ISREG(file.st.st_mode)) {
        close(file.fd);
        file.fd = -1;
        return;
    }
    if (!read_reads(file, std::move(spare)) || !shared.count) return;
    detail::Mode mode;
    detail::parse_mode(shared.binary ? "rb" : "r", mode);
    Stream* s = detail::make_stream(file.fd, mode, file.st, std::move(file.reads));
    const long records = shared.count(s, file.kept);
    detail::fdetach(s);
    fclose(s);
    file.reads.clear();
    file.bytes = 0;
    if (records >= 0) {
        file.records = records;
        file.bytes = file.kept.capacity();
        close(file.fd);
        file.fd = -1;
        --shared.files;
        ++shared.counted;
        return;
    }
    // One that record processing must read the walk opens and reads
    // itself: it searches a buffer it has just read, in its own cache,
    // faster than one another thread filled (a tree where most files hold
    // one was twice as slow), and no memory is held for it meanwhile.
    file.kept.clear();
    close(file.fd);
    file.fd = -1;
}

// The entries of a directory that the walk will hand to record processing
// or enter, from the table's entry order[from] on: regular files whose
// names match, and sub-directories when the walk enters them; neither
// hidden. On a pseudo file system, none.
template <class Order>
void add_entries(Dir& dir, const Order& order, size_t from) {
    if (detail::is_pseudo(dir.fs_type) || from >= order.size()) return;
    std::vector<std::pair<const char*, bool>> kept;
    kept.reserve(order.size() - from);
    for (size_t k = from; k < order.size(); ++k) {
        const detail::DirEntry& e = dir.table->entries[order[k]];
        if (e.gone || e.real[0] == '.') continue;
        const bool is_dir = e.type == DT_DIR;
        if (is_dir ? !shared.subdirs : e.type != DT_REG) continue;
        char name[13];
        const size_t n = std::min(size_t(e.dos.len), sizeof name - 1);
        std::memcpy(name, e.dos.text, n);
        name[n] = '\0';
        if (!shared.wanted(name, e.real.data(), is_dir)) continue;
        kept.emplace_back(e.real.data(), is_dir);
    }
    dir.entries = std::make_unique<Entry[]>(kept.size());
    dir.count = kept.size();
    for (size_t k = 0; k < kept.size(); ++k) {
        dir.entries[k].real = kept[k].first;
        dir.entries[k].is_dir = kept[k].second;
    }
}

// All of a table's entries, in its order.
struct WholeTable {
    size_t count;
    size_t size() const { return count; }
    size_t operator[](size_t k) const { return k; }
};

// A sub-directory listed by a worker; null when it cannot be.
std::unique_ptr<Dir> list_dir(const Dir& parent, const char* real) {
    detail::HostFd fd(detail::open_at(parent.fd, real, O_RDONLY | O_DIRECTORY));
    if (!fd.ok()) return nullptr;
    std::shared_ptr<detail::Table> table = detail::read_dir(fd.get(), false);
    if (!table) return nullptr;
    auto dir = std::make_unique<Dir>();
    dir->fs_type = table->dev == parent.table->dev ? parent.fs_type : detail::fs_type(fd.get());
    dir->table = std::move(table);
    dir->fd = fd.release();
    add_entries(*dir, WholeTable{dir->table->entries.size()}, 0);
    return dir;
}

// Under the lock: wakes an idle worker when there are entries to read; a
// worker woken wakes the next while more wait, so that the walk's thread
// spends one call on it at most.
void wake(size_t entries) {
    if (entries && shared.idle) shared.work.notify_one();
}

// Files counted hold neither memory nor a descriptor: many more of them
// may wait.
constexpr size_t MAX_COUNTED = 16 * MAX_AHEAD_FILES;

bool within_budget() {
    return shared.files < MAX_AHEAD_FILES && shared.bytes < AHEAD_BUDGET && shared.counted < MAX_COUNTED;
}

// The budget a file read held given back: true when the workers waiting
// for it are to be woken (under the lock: wake).
bool release(const FileRead& file) {
    const size_t bytes = shared.bytes -= file.bytes;
    const size_t files = file.records >= 0 ? size_t(shared.files) : --shared.files;
    const size_t counted = file.records >= 0 ? --shared.counted : size_t(shared.counted);
    return shared.over_budget && files <= MAX_AHEAD_FILES / 2 && bytes <= AHEAD_BUDGET / 2 &&
           counted <= MAX_COUNTED / 2 && shared.over_budget.exchange(false);
}

// The walk's thread: workers to wake when it next holds the lock.
bool wake_due = false;

// The walk's thread takes the lock only when it is free, where it can put
// off what it needs it for: a thread that sleeps at a lock on a busy
// machine waits for a processor when it is woken.
bool lock_if_free(std::unique_lock<std::mutex>& hold) { return hold || hold.try_lock(); }

void wake_if_due(std::unique_lock<std::mutex>& hold) {
    if (!wake_due || !lock_if_free(hold)) return;
    wake_due = false;
    wake(shared.idle);
}

// Under the lock: the first entry that waits, in the walk's order, in dir
// and under it.
Entry* next_waiting(Dir& dir, Dir*& in) {
    for (size_t k = dir.unclaimed; k < dir.count; ++k) {
        Entry& e = dir.entries[k];
        const uint8_t state = e.state;
        bool done;  // nothing waits there, nor ever will
        if (state == WAITING) {
            if (!e.is_dir || shared.dirs.size() < MAX_AHEAD_DIRS) {
                in = &dir;
                return &e;
            }
            done = false;
        } else if (e.is_dir && state == READY) {
            Dir* sub = e.dir.get();
            if (!sub) {
                done = true;
            } else if (Entry* found = next_waiting(*sub, in)) {
                return found;
            } else {
                done = sub->unclaimed == sub->count;
            }
        } else {
            done = !e.is_dir || state == TAKEN;
        }
        if (done && k == dir.unclaimed) ++dir.unclaimed;
    }
    return nullptr;
}

Entry* next_waiting(Dir*& in) {
    for (auto& root : shared.roots)
        if (Entry* e = next_waiting(*root, in)) return e;
    return nullptr;
}

void work() {
    std::unique_lock<std::mutex> hold(shared.lock);
    for (;;) {
        Dir* in = nullptr;
        Entry* entry = nullptr;
        auto can_go = [&] {
            if (shared.stopping) return true;
            if (!within_budget()) {
                shared.over_budget = true;
                return false;
            }
            for (;;) {
                entry = next_waiting(in);
                if (!entry || entry->exchange(WAITING, BUSY)) return entry != nullptr;
            }
        };
        if (!can_go()) {
            ++shared.idle;
            shared.work.wait(hold, can_go);
            --shared.idle;
            if (shared.idle && within_budget()) shared.work.notify_one();
        }
        if (shared.stopping) {
            if (entry) entry->state = TAKEN;
            return;
        }
        ++in->busy;
        const int dirfd = in->fd;
        const char* real = entry->real;
        if (entry->is_dir) {
            hold.unlock();
            std::unique_ptr<Dir> dir = list_dir(*in, real);
            hold.lock();
            if (dir && entry->state == BUSY) {
                Dir* listed = dir.get();
                entry->dir = std::move(dir);
                if (entry->exchange(BUSY, READY)) {
                    shared.dirs.emplace(DirKey{listed->table->dev, listed->table->ino}, listed);
                    wake(listed->count);
                } else {
                    entry->dir.reset();  // the walk listed it itself
                }
            } else {
                entry->exchange(BUSY, READY);
            }
            --in->busy;
            continue;
        }
        // The files that follow in the same directory, a few at a time, so
        // that the workers seldom meet at the lock.
        Entry* batch[CLAIMED];
        size_t claimed = 0;
        batch[claimed++] = entry;
        for (size_t k = size_t(entry - in->entries.get()) + 1; k < in->count && claimed < CLAIMED; ++k) {
            Entry& e = in->entries[k];
            if (e.is_dir || !within_budget() || !e.exchange(WAITING, BUSY)) break;
            batch[claimed++] = &e;
            ++in->busy;
        }
        shared.files += claimed;
        std::unique_ptr<FileRead> made[CLAIMED];
        for (size_t i = 0; i < claimed && !shared.file_reads.empty(); ++i) {
            made[i] = std::move(shared.file_reads.back());
            shared.file_reads.pop_back();
            if (!shared.kept.empty()) {
                made[i]->kept = std::move(shared.kept.back());
                shared.kept.pop_back();
            }
        }
        std::unique_ptr<char[]> spare[CLAIMED];
        for (size_t i = 0; i < claimed && !shared.buffers.empty(); ++i) {
            spare[i] = std::move(shared.buffers.back());
            shared.buffers.pop_back();
        }
        std::vector<int> to_close;
        if (shared.to_close.size() >= HANDED_OVER) to_close.swap(shared.to_close);
        std::vector<std::unique_ptr<Dir>> done;
        for (auto& d : shared.dropped)
            if (d->busy == 0) done.push_back(std::move(d));
        std::erase(shared.dropped, nullptr);
        hold.unlock();
        for (int fd : to_close) close(fd);
        done.clear();
        bool due = false;
        for (size_t i = 0; i < claimed; ++i) {
            Entry& e = *batch[i];
            std::unique_ptr<FileRead> file = made[i] ? std::move(made[i]) : std::make_unique<FileRead>();
            read_file(dirfd, e.real, *file, std::move(spare[i]));
            shared.bytes += file->bytes;
            e.file = std::move(file);
            if (!e.exchange(BUSY, READY)) {  // the walk opened it itself
                file = std::move(e.file);
                if (file->fd >= 0) close(file->fd);
                due = release(*file) || due;
            }
            --in->busy;
        }
        hold.lock();
        if (due) wake(shared.idle);
    }
}

void drop(Dir& dir);

// Under the lock: a directory's entries dropped, and the directory freed
// (once no worker is busy in it).
void retire(std::unique_ptr<Dir>& dir) {
    if (!dir) return;
    drop(*dir);
    if (dir.get() == walk_dir) walk_dir = nullptr;
    auto it = shared.dirs.find(DirKey{dir->table->dev, dir->table->ino});
    if (it != shared.dirs.end() && it->second == dir.get()) shared.dirs.erase(it);
    shared.dropped.push_back(std::move(dir));
}

// An entry the walk is past or has reached: its own. A file read is
// closed and freed, a sub-directory dropped with all under it (under the
// lock); one a worker is busy with is left to it: it drops what it made.
void drop(Entry& entry) {
    if (entry.state.exchange(TAKEN) != READY) return;
    if (entry.file) {
        if (entry.file->fd >= 0) close(entry.file->fd);
        wake_due = release(*entry.file) || wake_due;
    }
    entry.file.reset();
    retire(entry.dir);
}

// Every entry, those the walk is past included: a sub-directory it
// entered is kept until here, and is retired on its own, so that no
// directory a worker reads in is freed with its parent.
void drop(Dir& dir) {
    for (size_t k = 0; k < dir.count; ++k) drop(dir.entries[k]);
    dir.passed = dir.count;
}

// The entry named real of dir that the walk is at, the walk's own now,
// those before it dropped (a sub-directory among them under the lock: when
// it is not free, they are dropped at a later call). Null when it was not
// read ahead.
Entry* walk_reaches(Dir& dir, const char* real, bool is_dir, std::unique_lock<std::mutex>& hold) {
    size_t k = dir.passed;
    while (k < dir.count && (dir.entries[k].is_dir != is_dir || std::strcmp(dir.entries[k].real, real) != 0)) ++k;
    if (k == dir.count) return nullptr;
    size_t j = dir.passed;
    for (; j < k; ++j) {
        Entry& e = dir.entries[j];
        if (e.is_dir && !lock_if_free(hold)) break;
        drop(e);
    }
    dir.passed = j == k ? k + 1 : j;
    return &dir.entries[k];
}

// Under the lock: the buffers and descriptors the walk is done with go to
// the workers (buffers no more than they can use).
void hand_over() {
    for (auto& b : returned)
        if (shared.buffers.size() < SPARE_BUFFERS) shared.buffers.push_back(std::move(b));
    returned.clear();
    for (auto& f : returned_reads)
        if (shared.file_reads.size() < MAX_AHEAD_FILES) shared.file_reads.push_back(std::move(f));
    returned_reads.clear();
    for (auto& k : returned_kept)
        if (shared.kept.size() < MAX_AHEAD_FILES) shared.kept.push_back(std::move(k));
    returned_kept.clear();
    shared.to_close.insert(shared.to_close.end(), closing.begin(), closing.end());
    closing.clear();
}

// Under the lock: the directory read ahead that the search reads.
Dir* dir_of(const Search& s) {
    auto it = shared.dirs.find(DirKey{s.table->dev, s.table->ino});
    return it == shared.dirs.end() ? nullptr : it->second;
}

}  // namespace

void read_ahead_begin(unsigned workers, Wanted wanted, bool subdirs, RecordCount count,
                      bool binary) {
    read_ahead_end();
    if (workers == 0) return;
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.stopping = false;
    shared.wanted = wanted;
    shared.subdirs = subdirs;
    shared.count = std::move(count);
    shared.binary = binary;
    walk_thread = std::this_thread::get_id();
    // The workers take no signal: a signal that ends the program is taken
    // by the walk's thread, which holds them back during a copy-back.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    for (unsigned i = 0; i < workers; ++i) shared.workers.emplace_back(work);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    active = true;
}

void read_ahead_end() {
    if (!active) return;
    active = false;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.stopping = true;
        shared.work.notify_all();
    }
    for (std::thread& t : shared.workers) t.join();
    shared.workers.clear();
    std::lock_guard<std::mutex> hold(shared.lock);
    for (auto& root : shared.roots) retire(root);
    shared.roots.clear();
    shared.dropped.clear();
    for (int fd : shared.to_close) close(fd);
    for (int fd : closing) close(fd);
    shared.to_close.clear();
    closing.clear();
    shared.buffers.clear();
    returned.clear();
    shared.file_reads.clear();
    returned_reads.clear();
    shared.kept.clear();
    returned_kept.clear();
    shared.dirs.clear();
    walk_dir = nullptr;
    wake_due = false;
    shared.bytes = shared.files = shared.counted = 0;
    shared.count = nullptr;  // it may refer to the run's settings
    shared.over_budget = false;
}

bool reading_ahead() { return active; }

void read_ahead_level(const ffblk* parent, const ffblk* blk) {
    if (!active || !blk->ff_search) return;
    const Search& s = *blk->ff_search;
    // When the lock is not free the directory is not read ahead: the walk
    // reads its files itself.
    std::unique_lock<std::mutex> hold(shared.lock, std::try_to_lock);
    if (!hold) return;
    // Listed ahead already: the walk takes it as it is.
    Entry* entry = nullptr;
    if (const Search* up = parent ? parent->ff_search.get() : nullptr; up && up->current >= 0)
        if (Dir* above = dir_of(*up))
            entry = walk_reaches(*above, up->table->entries[size_t(up->current)].real.data(), true, hold);
    if (entry && entry->state.exchange(TAKEN) == READY && entry->dir) {
        if (dir_of(s) == entry->dir.get()) {
            entry->state = READY;  // kept, and dropped with its parent
            return wake_if_due(hold);
        }
        retire(entry->dir);  // another directory was listed under the name
    }
    if (dir_of(s)) return wake_if_due(hold);
    // Else the walk's own reading of it.
    auto dir = std::make_unique<Dir>();
    dir->table = s.table;
    dir->fs_type = s.fs_type;
    dir->search = blk->ff_search;
    dir->fd = s.dirfd;
    add_entries(*dir, s.order, s.current >= 0 ? s.next - 1 : s.next);
    // A directory of a few entries costs the walk more to hand over than
    // the workers would spare it (a tree of many levels, say).
    if (dir->count < FEW_ENTRIES) return wake_if_due(hold);
    Dir* made = dir.get();
    if (entry) {
        entry->dir = std::move(dir);
        entry->state = READY;
    } else {
        shared.roots.push_front(std::move(dir));
    }
    shared.dirs[DirKey{s.table->dev, s.table->ino}] = made;
    wake(made->count);
    wake_if_due(hold);
}

unsigned usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? unsigned(n) : 1;
}

namespace detail {

std::shared_ptr<Table> listed_ahead(int fd, uint64_t dev, uint64_t ino) {
    if (!active) return nullptr;
    std::shared_ptr<Table> table;
    {
        std::unique_lock<std::mutex> hold(shared.lock, std::try_to_lock);
        if (!hold) return nullptr;  // read here rather than wait
        auto it = shared.dirs.find(DirKey{dev_t(dev), ino_t(ino)});
        if (it == shared.dirs.end()) return nullptr;
        table = it->second->table;
    }
    return describes(*table, fd) ? table : nullptr;
}

void recycle_read_buffer(std::unique_ptr<char[]> buffer) {
    if (std::this_thread::get_id() == walk_thread && active) returned.push_back(std::move(buffer));
}

void recycle_kept(std::vector<char> kept) {
    if (std::this_thread::get_id() == walk_thread && active) returned_kept.push_back(std::move(kept));
}

void close_read_ahead(int fd) {
    if (std::this_thread::get_id() == walk_thread && active) closing.push_back(fd);
    else close(fd);
}

Stream* take_read_ahead(ffblk* blk, const Mode& mode, bool still_named) {
    if (!active || mode.write) return nullptr;
    const Search* s = blk->ff_search.get();
    if (!s || s->current < 0) return nullptr;
    std::unique_lock<std::mutex> hold(shared.lock, std::defer_lock);
    // Mostly the directory of the last file.
    const DirKey key{s->table->dev, s->table->ino};
    if (!walk_dir || walk_key != key) {
        if (!lock_if_free(hold)) return nullptr;  // the walk opens it itself
        walk_dir = dir_of(*s);
        walk_key = key;
    }
    if (!walk_dir) {
        wake_if_due(hold);
        return nullptr;
    }
    Entry* entry = walk_reaches(*walk_dir, s->table->entries[size_t(s->current)].real.data(), false, hold);
    // One a worker has not read yet the walk opens itself.
    std::unique_ptr<FileRead> file;
    if (entry && entry->state.exchange(TAKEN) == READY) {
        file = std::move(entry->file);
        wake_due = release(*file) || wake_due;
    }
    if ((returned.size() >= HANDED_OVER || closing.size() >= HANDED_OVER || returned_kept.size() >= HANDED_OVER) &&
        lock_if_free(hold))
        hand_over();
    wake_if_due(hold);
    if (hold) hold.unlock();
    if (!file || !file->open()) return nullptr;
    // Only the very file found, and with still_named only while it bears
    // its DOS name; else the walk's own opening tells why.
    if (file->st.st_dev != blk->ff_dev || file->st.st_ino != blk->ff_ino ||
        (still_named && !detail::still_named(blk))) {
        if (file->fd >= 0) close(file->fd);
        return nullptr;
    }
    complete_listed(blk, file->st);
    Stream* in = file->records >= 0 ? make_counted_stream(file->fd, mode, file->st, file->records, std::move(file->kept))
                                    : make_stream(file->fd, mode, file->st, std::move(file->reads));
    // Kept for another file, so that no thread frees what another made.
    *file = FileRead{};
    returned_reads.push_back(std::move(file));
    return in;
}

}  // namespace detail

}  // namespace dos
