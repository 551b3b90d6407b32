#include "dos/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <mutex>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dos/dir.h"
#include "dos/host.h"
#include "dos/search_state.h"
#include "dos/stream.h"

namespace dos {

namespace {

// One thread, the lister, goes through the tree in the walk's order and
// puts each file the walk will take into a ring of jobs, numbered in that
// order; the workers claim the jobs one after another by a counter and
// prepare each (on few processors the lister prepares every other job
// itself and leaves the others to the walk); the walk's thread takes them
// by their numbers as it reaches their files. No lock is taken for a file: a job's state changes
// by exchange, so the walk never waits for a worker that a busy machine
// has put aside for milliseconds.
//
// Each worker opens and closes its files in a descriptor table of its own
// (a copy of the process's, emptied), when the kernel lets it: opening and
// closing take the table's lock, and eight threads sharing one spent up
// to half their time waiting for it. The directories and large files the
// lister and the walk open stay in the process's table; a worker takes a
// copy of the one it needs into its own (pidfd_getfd), and hands back to
// the lister the descriptors of the process's table whose last user it
// was (it cannot close them in a table it does not use).
//
// A job is known by its place in the tree: the positions, in their
// directories' tables, of the directories above it and of itself. The walk
// knows its own place the same way (the current entries of its searches),
// so it can tell a job it has gone past (dropped), the one it is at
// (taken), and one it has not reached.

// The deepest place of a job (deeper files the walk reads itself).
constexpr size_t MAX_DEPTH = 64;
// Jobs in flight.
constexpr size_t RING = 1024;
// Directories held open for jobs and for the lister's descent.
constexpr size_t MAX_OPEN_DIRS = 256;
// Directories listed that the walk has not entered (yet).
constexpr size_t MAX_LISTED = 512;
// The memory a job's result keeps between jobs.
constexpr size_t KEPT_RETAINED = size_t(64) << 10;
// A file this large is left to the walk, which reads it in parts with the
// workers (fparts_begin): parts of PART_SIZE bytes or more, at most
// MOST_PARTS, and those prepared or in hand ahead of the one the walk
// takes next within PARTS_AHEAD bytes of the file (at least two parts a
// thread). Small parts hold little of a file where every line is kept (or
// changed, with its new content), and the workers then wait for the walk
// once the parts prepared and not yet taken keep PARTS_HELD (a part in hand
// keeps at most MOST_KEPT).
constexpr off_t SPLIT_FROM = off_t(16) << 20;
constexpr off_t PART_SIZE = off_t(1) << 20;
constexpr off_t MOST_PARTS = 4096;
constexpr off_t PARTS_AHEAD = off_t(64) << 20;
constexpr size_t PARTS_HELD = size_t(16) << 20;
// A part begins at its first line: lines longer than this, where a part
// begins or ends, leave the rest of the file to the walk.
constexpr off_t LINE_LOOKED = off_t(64) << 10;

// A descriptor of the process's table, closed from any thread.
class SharedFd {
public:
    explicit SharedFd(int fd = -1) : fd_(fd) {}
    ~SharedFd();
    SharedFd(const SharedFd&) = delete;
    SharedFd& operator=(const SharedFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A directory open for the lister and the workers.
struct DirRef {
    SharedFd fd;
    std::shared_ptr<detail::Table> table;  // keeps the entries' names
    unsigned long fs_type = 0;
    uint32_t depth = 0;  // of its entries' places
    uint32_t place[MAX_DEPTH];
    explicit DirRef(int fd);
    ~DirRef();
};

// WALKS: left by a lister that shares the files with the walk to the walk,
// which frees it.
enum State : uint32_t { FREE, LISTED, BUSY, READY, TAKEN, WALKS };

// A job: a file to prepare, and what its preparing gave.
struct Job {
    std::atomic<uint32_t> state{FREE};
    // Set by the lister (the walk reads depth and place once LISTED).
    std::shared_ptr<DirRef> dir;  // dropped by the worker that finishes the job
    const char* real = nullptr;
    uint32_t depth = 0;
    uint32_t place[MAX_DEPTH];
    // Set by the walk when it goes on without the job (or the run ends)
    // while a worker prepares it: the worker gives the file up.
    std::atomic<bool> cancel{false};
    // Set by a worker, read by the walk once READY.
    bool prepared = false;
    struct stat st {};
    long records = -1;
    std::vector<char> kept;
};

// A large file read in parts: each part is the lines that begin in its
// bytes, read through a stream of its own over them (all sharing the
// file's descriptor) and counted alone, on any thread. The walk takes the
// parts in their order as they are done (it prepares parts itself while
// it waits), so what is held is the parts in flight, never the file.
struct Part {
    std::atomic<bool> done{false};
    long records = -1;             // -1: the walk reads the file itself from here on
    off_t lines_begin = 0;         // where its first line begins
    off_t lines_end = 0;           // where its last line ends
    bool met_ctrl_z = false;       // the text ends in it
    bool lone_cr = false;          // it holds a CR that no LF follows
    std::vector<char> kept;
};

struct Split {
    explicit Split(int fd, off_t size) : fd(fd), size(size) {}
    SharedFd fd;
    const off_t size;
    detail::Mode mode;
    struct stat st {};
    off_t part_size = 0;
    uint32_t count = 0, window = 0;
    std::unique_ptr<Part[]> parts;
    std::atomic<uint32_t> claimed{0};
    std::atomic<uint32_t> taken{0};  // by the walk
    std::atomic<size_t> held{0};     // kept by the parts prepared and not taken
    std::atomic<bool> cancel{false};  // the walk has gone on: the parts in hand are given up
    // What the parts taken kept, handed back for the parts to come: its
    // memory is used again rather than freed by the walk and taken anew
    // by a worker (a system call each, and faults on the new pages).
    std::mutex spare_lock;
    std::vector<std::vector<char>> spare;
};

// The state of the threads. Never destroyed: a program that ends in the
// middle of a run leaves its threads to the end of the process.
struct Shared {
    Job ring[RING];
    // Jobs put in the ring, and claimed by workers or the lister (numbers
    // that wrap around, as the ring does).
    std::atomic<uint32_t> listed{0};
    std::atomic<uint32_t> claimed{0};
    std::atomic<bool> stopping{false};
    // Workers asleep until there is more work (work_seq), and the lister asleep
    // until a job, a directory or memory is given back (progress).
    std::atomic<uint32_t> sleeping{0};
    std::atomic<uint32_t> work_seq{0};
    std::atomic<bool> lister_waits{false};
    std::atomic<uint32_t> progress{0};
    std::atomic<size_t> open_dirs{0};
    std::atomic<size_t> bytes{0};  // results in flight
    // Directories the lister has read, in the walk's order, for the walk
    // to take rather than read again.
    std::mutex listed_lock;
    std::deque<std::pair<std::pair<dev_t, ino_t>, std::shared_ptr<detail::Table>>> listed_dirs;
    // The process's own pidfd, opened once (-1 where there is none),
    // whether the workers take tables of their own, and the descriptors of
    // the process's table that workers gave up.
    int process = -1;
    bool own_tables = false;
    std::mutex given_up_lock;
    std::vector<int> given_up;
    // The large file the walk reads in parts, and whether a part of it may
    // be claimed (false may be stale: the walk then prepares the part).
    std::mutex split_lock;
    std::shared_ptr<Split> split;
    std::atomic<bool> parts_wanted{false};
    std::vector<std::thread> threads;
    unsigned workers = 0;
    int idle_spins = 0;
    // On few processors the lister prepares every other file itself and the
    // workers, started with the first large file, only read parts.
    bool lister_shares = false;
    bool workers_started = false;
    Wanted wanted = nullptr;
    bool subdirs = false;
    RecordCount count;
    bool binary = false;
};
Shared& shared = *new Shared;

// Whether this thread has a descriptor table of its own (a worker's).
thread_local bool own_table = false;

SharedFd::~SharedFd() {
    if (fd_ < 0) return;
    if (!own_table) {
        close(fd_);
        return;
    }
    std::lock_guard<std::mutex> hold(shared.given_up_lock);
    shared.given_up.push_back(fd_);
}

// The lister, and the walk before a large file and once the threads have
// ended, close the descriptors that workers gave up.
void close_given_up() {
    std::vector<int> fds;
    {
        std::lock_guard<std::mutex> hold(shared.given_up_lock);
        fds.swap(shared.given_up);
    }
    for (int fd : fds) close(fd);
}

DirRef::DirRef(int fd) : fd(fd) { ++shared.open_dirs; }
DirRef::~DirRef() { --shared.open_dirs; }

// A copy, in this thread's table, of a descriptor of the process's.
int copy_of(int fd) { return int(syscall(SYS_pidfd_getfd, shared.process, fd, 0)); }

// Whether the workers can have tables of their own: the process's pidfd,
// opened once for the process's life, and a copy taken through it. Not
// under ThreadSanitizer, which takes a descriptor's number for one
// descriptor in the whole process.
bool tables_of_their_own() {
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    if (shared.process < 0) shared.process = int(syscall(SYS_pidfd_open, getpid(), 0));
    if (shared.process < 0) return false;
    const int copy = copy_of(shared.process);
    if (copy < 0) return false;
    close(copy);
    return true;
#endif
}

// A worker's thread leaves the process's table for a copy of it emptied
// of all but the standard streams (where a sanitizer or the C library
// reports an error) and the process's pidfd: the copy would hold the
// files the walk writes open. Where the kernel refuses, it stays.
void take_own_table() {
    if (shared.process < 0) return;
    const unsigned pidfd = unsigned(shared.process);
    if (close_range(std::max(pidfd, 2u) + 1, ~0U, CLOSE_RANGE_UNSHARE) != 0) return;
    if (pidfd > 3) close_range(3, pidfd - 1, 0);
    own_table = true;
}

// The descriptor, in this thread's table, of a directory of the process's
// table: the last one asked for is kept (a worker's jobs follow each other
// in a directory), until the worker sleeps.
class DirHere {
public:
    int fd_of(const std::shared_ptr<DirRef>& dir) {
        if (!own_table) return dir->fd.get();
        if (dir != dir_) {
            release();
            fd_ = copy_of(dir->fd.get());
            if (fd_ >= 0) dir_ = dir;
        }
        return fd_;
    }
    void release() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        dir_.reset();
    }

private:
    std::shared_ptr<DirRef> dir_;
    int fd_ = -1;
};
thread_local DirHere dir_here;

// The walk's thread alone: whether files are read ahead, the searches of
// its levels from the top, the number of the next job it has not gone
// past, and the job it took last (freed at its next take, once record
// processing is done with its result).
bool active = false;
std::vector<const Search*> levels;
// The large file it reads in parts (also shared.split), where the parts
// it has taken end, whether one of them held a lone CR, and what the last
// part kept, until the next file in parts.
std::shared_ptr<Split> walk_split;
std::vector<char> last_kept;
off_t parts_told_to = 0;
bool parts_lone_cr = false;
uint32_t walked = 0;
Job* in_use = nullptr;
// How long a worker without work looks for more before it sleeps (a few
// tens of microseconds), where every thread has a processor of its own.
constexpr int IDLE_SPINS = 2000;
// The walk tells the lister of the jobs it frees this many at a time.
constexpr uint32_t TOLD_EVERY = 64;

// Sleeping until a number changes from what was seen, and waking those
// that sleep on it: the kernel's futex on the number itself.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
void sleep_while(std::atomic<uint32_t>& number, uint32_t seen) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&number), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}
void wake_all(std::atomic<uint32_t>& number) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&number), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

// The lister and the workers are told of progress when they wait for it.
void tell_lister() {
    if (shared.lister_waits.load() && shared.lister_waits.exchange(false)) {
        ++shared.progress;
        wake_all(shared.progress);
    }
}

void new_work() {
    ++shared.work_seq;
    if (shared.sleeping.load()) wake_all(shared.work_seq);
}

// A worker's preparing of a job: the file opened and read whole, and
// record processing's count of it. Not prepared when any step fails (a
// read given up because the walk went on without the job is one) or
// record processing must read the file itself: the walk then opens it as
// ever, so every failure is reported as before.
void prepare(Job& job) {
    job.prepared = false;
    job.records = -1;
    if (shared.stopping) return;  // an end that cancelled before the job was claimed
    if (job.kept.capacity() > KEPT_RETAINED) std::vector<char>().swap(job.kept);
    job.kept.clear();
    detail::HostFd fd(detail::open_at(dir_here.fd_of(job.dir), job.real, O_RDONLY | O_NONBLOCK));
    if (!fd.ok()) return;
    if (fstat(fd.get(), &job.st) != 0 || !S_ISREG(job.st.st_mode)) return;
    detail::Mode mode;
    detail::parse_mode(shared.binary ? "rb" : "r", mode);
    if (job.st.st_size >= SPLIT_FROM) return;  // read in parts when the walk reaches it
    Stream* s = detail::make_stream(fd.get(), mode, job.st);
    detail::fcancel_when(s, &job.cancel);
    job.records = shared.count(s, job.kept, true, false);
    detail::fdetach(s);
    fclose(s);
    job.prepared = job.records >= 0 || job.records == FIRST_RECORD_BINARY;
}

// The first place in [from, limit) where a line begins (the file's start,
// or right after an LF); limit when there is none; -1 when the file
// cannot be read or no line begins in LINE_LOOKED bytes.
off_t line_start(int fd, off_t from, off_t limit) {
    if (from == 0) return 0;
    char block[4096];
    for (off_t at = from - 1; at < limit - 1;) {
        if (at - from >= LINE_LOOKED) return -1;
        const long n = detail::read_at(fd, block, size_t(std::min(off_t(sizeof block), limit - 1 - at)), at);
        if (n <= 0) return n < 0 ? -1 : limit;
        if (const void* lf = std::memchr(block, '\n', size_t(n))) return at + (static_cast<const char*>(lf) - block) + 1;
        at += n;
    }
    return limit;
}

// Claims the next part of a large file, when it is within the parts the
// walk lets be prepared ahead (always for the walk), and prepares it;
// whether it did.
bool prepare_part(Split& split, bool by_walk) {
    uint32_t k = split.claimed.load();
    do
        if (k == split.count || split.cancel ||
            (!by_walk && (k >= split.taken.load() + split.window || split.held >= PARTS_HELD))) {
            shared.parts_wanted = false;
            return false;
        }
    while (!split.claimed.compare_exchange_weak(k, k + 1));
    Part& part = split.parts[k];
    const detail::HostFd copy(own_table ? copy_of(split.fd.get()) : -1);
    const int fd = own_table ? copy.get() : split.fd.get();
    const off_t from = off_t(k) * split.part_size, next = std::min(split.size, from + split.part_size);
    const off_t begin = line_start(fd, from, next);
    const off_t end = begin < 0 || begin == next ? begin : line_start(fd, next, split.size);
    part.lines_begin = begin;
    part.lines_end = end;
    if (begin < 0 || end < 0) {
        part.records = -1;
    } else if (begin == next) {
        part.records = 0;  // no line begins in its bytes
    } else {
        {
            std::lock_guard<std::mutex> hold(split.spare_lock);
            if (!split.spare.empty()) {
                part.kept.swap(split.spare.back());
                split.spare.pop_back();
            }
        }
        Stream* s = detail::make_part_stream(fd, split.mode, split.st, begin, end);
        detail::fcancel_when(s, &split.cancel);
        part.records = shared.count(s, part.kept, begin == 0, true);
        part.met_ctrl_z = detail::fmet_ctrl_z(s);
        part.lone_cr = detail::flone_cr(s);
        detail::fdetach(s);
        fclose(s);
    }
    split.held += part.kept.capacity();
    part.done.store(true, std::memory_order_release);
    return true;
}

// A worker prepares a part of the large file the walk reads, if one may
// be claimed: whether it did.
bool prepare_offered_part() {
    if (!shared.parts_wanted) return false;
    std::shared_ptr<Split> split;
    {
        std::lock_guard<std::mutex> hold(shared.split_lock);
        split = shared.split;
    }
    return split && prepare_part(*split, false);
}

// The entries of a directory that the walk takes or enters, in its order:
// regular files whose names match, and sub-directories when the walk
// enters them; neither hidden. On a pseudo file system, none.
// Its real name is taken where the table keeps it, which never moves, as
// the walk may add entries to the table meanwhile. 16 bytes an entry.
struct Kept {
    const char* real;
    uint32_t index;
    bool is_dir;
};

std::vector<Kept> entries_taken(const detail::Table& table, unsigned long fs_type) {
    std::vector<Kept> kept;
    if (detail::is_pseudo(fs_type)) return kept;
    kept.reserve(table.entries.size());  // no room doubled for a large directory
    for (size_t k = 0; k < table.entries.size(); ++k) {
        const detail::DirEntry& e = table.entries[k];
        if (e.gone || e.real[0] == '.') continue;
        const bool is_dir = e.type == DT_DIR;
        if (is_dir ? !shared.subdirs : e.type != DT_REG) continue;
        char name[13];
        const size_t n = e.dos.size();
        std::memcpy(name, e.dos.text, n);
        name[n] = '\0';
        if (shared.wanted(name, e.real.data(), is_dir)) kept.push_back({e.real.data(), uint32_t(k), is_dir});
    }
    return kept;
}

// A sub-directory read; null when it cannot be read.
std::shared_ptr<DirRef> open_sub(const DirRef& parent, const Kept& e) {
    if (parent.depth + 1 >= MAX_DEPTH) return nullptr;
    detail::HostFd fd(detail::open_at(parent.fd.get(), e.real, O_RDONLY | O_DIRECTORY));
    if (!fd.ok()) return nullptr;
    std::shared_ptr<detail::Table> table = detail::read_dir(fd.get(), false);
    if (!table) return nullptr;
    auto dir = std::make_shared<DirRef>(fd.release());
    dir->fs_type = table->dev == parent.table->dev ? parent.fs_type : detail::fs_type(dir->fd.get());
    dir->table = std::move(table);
    dir->depth = parent.depth + 1;
    std::copy(parent.place, parent.place + parent.depth, dir->place);
    dir->place[parent.depth] = e.index;
    return dir;
}

// Prepares job n, claimed: the result is READY unless the walk has gone
// on without it meanwhile.
void prepare_claimed(uint32_t n) {
    Job& job = shared.ring[n % RING];
    // Before the claim, so that a walk going on without the job once it
    // is claimed cancels it for good.
    job.cancel = false;
    uint32_t listed_state = LISTED;
    if (job.state.compare_exchange_strong(listed_state, BUSY)) {
        prepare(job);
        job.dir.reset();
        const size_t held = job.prepared ? job.kept.capacity() : 0;
        shared.bytes += held;
        uint32_t busy = BUSY;
        if (!job.state.compare_exchange_strong(busy, READY)) {  // the walk went on without it
            shared.bytes -= held;
            job.state = FREE;
        }
    } else {  // taken by the walk before it was begun
        job.dir.reset();
        job.state = FREE;
    }
}

// Whether no job is there for the workers to claim.
bool no_jobs() { return shared.lister_shares || shared.claimed.load() == shared.listed.load(); }

void work() {
    if (shared.own_tables) take_own_table();
    for (;;) {
        const uint32_t seen = shared.work_seq.load();
        if (shared.stopping) return;
        if (prepare_offered_part()) continue;
        uint32_t n = shared.claimed.load();
        if (no_jobs()) {
            // A moment's wait before sleeping: the lister then publishes
            // without waking anyone, which cost it half its time.
            auto idle = [] { return no_jobs() && !shared.parts_wanted && !shared.stopping; };
            for (int spins = 0; spins < shared.idle_spins && idle(); ++spins) cpu_relax();
            if (!idle()) continue;
            dir_here.release();
            tell_lister();  // it may wait for a directory to be closed
            ++shared.sleeping;
            if (idle()) sleep_while(shared.work_seq, seen);
            --shared.sleeping;
            continue;
        }
        if (!shared.claimed.compare_exchange_weak(n, n + 1)) continue;
        prepare_claimed(n);
        tell_lister();
    }
}

// The lister waits for a job, a directory or memory given back.
template <class Until>
bool lister_wait(Until done) {
    while (!done()) {
        if (shared.stopping) return false;
        const uint32_t seen = shared.progress.load();
        shared.lister_waits = true;
        if (done() || shared.stopping) {
            shared.lister_waits = false;
            break;
        }
        sleep_while(shared.progress, seen);
    }
    return !shared.stopping;
}

// Offered to the walk, once the lister has read all it needs of the table
// (the walk may add entries to it). The oldest are dropped: the walk has
// gone past them, or has read them itself while the lister was behind.
void offer(const DirRef& dir) {
    std::lock_guard<std::mutex> hold(shared.listed_lock);
    if (shared.listed_dirs.size() == MAX_LISTED) shared.listed_dirs.pop_front();
    shared.listed_dirs.emplace_back(std::make_pair(dir.table->dev, dir.table->ino), dir.table);
}

// The lister: the tree from the walk's starting directory (its entries
// given, as the walk's own table holds them), depth first in the walk's
// order. Jobs are published a few at a time, and the workers woken only
// when some sleep.
void list(std::shared_ptr<DirRef> root, std::vector<Kept> root_entries) {
    struct Level {
        std::shared_ptr<DirRef> dir;
        std::vector<Kept> entries;
        size_t next = 0;
    };
    std::vector<Level> stack;
    stack.push_back({std::move(root), std::move(root_entries)});
    uint32_t seq = shared.listed.load();
    // Sharing the files with the walk, the lister prepares every other job
    // it has published and leaves the one after it to the walk (one taken
    // by the walk meanwhile it frees): the walk and the lister then read
    // about as many files each, rather than the walk waiting for all.
    auto share = [&](bool to_end) {
        for (uint32_t n = shared.claimed.load(); n != seq && (to_end || n + 1 != seq); n = shared.claimed.load()) {
            const bool pair = n + 1 != seq;
            shared.claimed.store(pair ? n + 2 : n + 1);
            prepare_claimed(n);
            if (!pair) continue;
            Job& left = shared.ring[(n + 1) % RING];
            uint32_t listed_state = LISTED;
            if (!left.state.compare_exchange_strong(listed_state, WALKS)) {  // taken already
                left.dir.reset();
                left.state = FREE;
            }
        }
    };
    auto publish = [&] {
        if (seq == shared.listed.load(std::memory_order_relaxed)) return;
        shared.listed.store(seq);
        if (shared.lister_shares) share(false);
        else new_work();
    };
    while (!stack.empty() && !shared.stopping) {
        Level& top = stack.back();
        if (top.next == top.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Kept& e = top.entries[top.next++];
        if (e.is_dir) {
            publish();
            if (!lister_wait([] { return shared.open_dirs < MAX_OPEN_DIRS; })) break;
            close_given_up();
            if (std::shared_ptr<DirRef> sub = open_sub(*top.dir, e)) {
                offer(*sub);
                std::vector<Kept> entries = entries_taken(*sub->table, sub->fs_type);
                stack.push_back({std::move(sub), std::move(entries)});
            }
            continue;
        }
        Job& job = shared.ring[seq % RING];
        if (job.state != FREE || shared.bytes >= AHEAD_BUDGET) {
            publish();
            if (!lister_wait([&] { return job.state == FREE && shared.bytes < AHEAD_BUDGET; })) break;
        }
        job.dir = top.dir;
        job.real = e.real;
        job.depth = top.dir->depth + 1;
        std::copy(top.dir->place, top.dir->place + top.dir->depth, job.place);
        job.place[top.dir->depth] = e.index;
        job.state = LISTED;
        if (++seq % 8 == 0) publish();
    }
    publish();
    if (shared.lister_shares && !shared.stopping) share(true);
}

// How a job's place compares with the walk's: below 0 when the walk has
// gone past it, 0 at it, above 0 when the walk has not reached it.
int compare_place(const Job& job, const uint32_t* walk, uint32_t depth) {
    for (uint32_t i = 0; i < std::min(job.depth, depth); ++i)
        if (job.place[i] != walk[i]) return job.place[i] < walk[i] ? -1 : 1;
    return int(job.depth) - int(depth);
}

// The walk is done with the result it took last.
void free_in_use() {
    if (!in_use) return;
    shared.bytes -= in_use->prepared ? in_use->kept.capacity() : 0;
    in_use->state = FREE;
    in_use = nullptr;
}

// A job the walk drops or takes: its result when it was READY (the job
// the walk's until free_in_use).
Job* take(Job& job) {
    const uint32_t was = job.state.exchange(TAKEN);
    if (was == BUSY) job.cancel = true;  // a large file the walk reads itself
    if (was == WALKS) {
        job.dir.reset();
        job.state = FREE;
    }
    if (++walked % TOLD_EVERY == 0) tell_lister();
    return was == READY ? &job : nullptr;  // else the worker (or the lister) frees it
}

}  // namespace

void read_ahead_begin(unsigned workers, bool lister_shares, Wanted wanted, bool subdirs, RecordCount count,
                      bool binary) {
    read_ahead_end();
    if (workers == 0) return;
    shared.stopping = false;
    shared.workers = workers;
    // The workers, the lister and the walk.
    shared.idle_spins = usable_cores() > workers + 2 ? IDLE_SPINS : 0;
    shared.own_tables = tables_of_their_own();
    shared.lister_shares = lister_shares;
    shared.wanted = wanted;
    shared.subdirs = subdirs;
    shared.count = std::move(count);
    shared.binary = binary;
    // The threads start once the walk has read the directory it starts in
    // (read_ahead_level).
    active = true;
}

void read_ahead_end() {
    if (!active) return;
    active = false;
    // A worker that sees the number change sees stopping too.
    shared.stopping = true;
    for (Job& job : shared.ring) job.cancel = true;
    if (walk_split) walk_split->cancel = true;
    ++shared.work_seq;
    wake_all(shared.work_seq);
    ++shared.progress;
    wake_all(shared.progress);
    for (std::thread& t : shared.threads) t.join();
    shared.threads.clear();
    shared.workers_started = false;
    close_given_up();
    in_use = nullptr;
    for (Job& job : shared.ring) {
        job.dir.reset();
        job.state = FREE;
        std::vector<char>().swap(job.kept);
    }
    shared.listed_dirs.clear();
    shared.split.reset();
    walk_split.reset();
    std::vector<char>().swap(last_kept);
    shared.parts_wanted = false;
    shared.listed = shared.claimed = 0;
    walked = 0;
    shared.bytes = 0;
    shared.lister_waits = false;
    shared.count = nullptr;  // it may refer to the run's settings
    levels.clear();
}

bool reading_ahead() { return active; }

namespace {
// The lister (started by lister, when there is one) and the workers. The
// threads take no signal: a signal that ends the program is taken by the
// walk's thread, which holds them back during a copy-back.
template <class... Args>
void start_thread(Args&&... args) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    shared.threads.emplace_back(std::forward<Args>(args)...);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void start_workers() {
    shared.workers_started = true;
    for (unsigned i = 0; i < shared.workers; ++i) start_thread(work);
}

// The walk is done with its file in parts: those in hand are given up.
void end_parts() {
    walk_split->cancel = true;
    {
        std::lock_guard<std::mutex> hold(shared.split_lock);
        shared.split.reset();
    }
    shared.parts_wanted = false;
    walk_split.reset();
}
}  // namespace

bool fparts_begin(Stream* s) {
    if (!active || walk_split || !detail::fat_start(s) || fstamp(s).size < SPLIT_FROM) return false;
    struct stat st;
    if (fstat(detail::stream_fd(s), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < SPLIT_FROM) return false;
    // The last large file's descriptor, when a worker let it go last: in a
    // directory of many large files the lister, which closes such
    // descriptors between directories, would not.
    close_given_up();
    detail::HostFd fd(fcntl(detail::stream_fd(s), F_DUPFD_CLOEXEC, 0));
    if (!fd.ok()) return false;
    // Workers that only read large files start with the first: a process
    // of fewer threads locks less in the C library.
    if (!shared.workers_started) start_workers();
    auto split = std::make_shared<Split>(fd.release(), st.st_size);
    split->mode = detail::stream_mode(s);
    split->st = st;
    split->part_size = std::max(PART_SIZE, (st.st_size + MOST_PARTS - 1) / MOST_PARTS);
    split->count = uint32_t((st.st_size + split->part_size - 1) / split->part_size);
    split->window = uint32_t(std::max(off_t(2) * (shared.workers + 1), PARTS_AHEAD / split->part_size));
    split->parts = std::make_unique<Part[]>(split->count);
    {
        std::lock_guard<std::mutex> hold(shared.split_lock);
        shared.split = split;
    }
    walk_split = std::move(split);
    std::vector<char>().swap(last_kept);
    parts_told_to = 0;
    parts_lone_cr = false;
    shared.parts_wanted = true;
    new_work();
    return true;
}

int fparts_next(Stream* s, PartRead* out) {
    Split& split = *walk_split;
    const uint32_t k = split.taken;
    if (k > 0) {
        std::vector<char>& kept = split.parts[k - 1].kept;
        split.held -= kept.capacity();
        std::lock_guard<std::mutex> hold(split.spare_lock);
        split.spare.push_back(std::move(kept));
    }
    Part& part = split.parts[k];
    for (int spins = 0; !part.done.load(std::memory_order_acquire); ++spins) {
        if (prepare_part(split, true) || spins == 2000) return 0;  // the caller polls, and asks again
        cpu_relax();
    }
    if (part.records < 0) {
        // Read by the walk from where the parts taken end, as it reads a
        // file: it must know what they held that a rewrite would lose.
        end_parts();
        if (fseek(s, parts_told_to) != 0) return -2;
        if (parts_lone_cr) detail::fmark_lone_cr(s);
        return -1;
    }
    if (part.records > 0) parts_told_to = part.lines_end;
    parts_lone_cr = parts_lone_cr || part.lone_cr;
    split.taken = k + 1;
    shared.parts_wanted = true;
    // Workers that wait for the parts held to be taken are woken once half
    // of what they may hold is free, not at every part.
    if (split.held <= PARTS_HELD / 2) new_work();
    out->records = part.records;
    out->begin = long(part.lines_begin);
    out->end = long(part.lines_end);
    out->last = part.met_ctrl_z || k + 1 == split.count;
    if (out->last) {
        last_kept.swap(part.kept);
        end_parts();
    }
    out->kept = out->last ? last_kept : part.kept;
    return 1;
}

void fparts_end() {
    if (walk_split) end_parts();
}

void read_ahead_level(const ffblk* parent, const ffblk* blk) {
    if (!active || !blk->ff_search) return;
    const Search* up = parent ? parent->ff_search.get() : nullptr;
    size_t depth = 0;
    if (up) {
        while (depth < levels.size() && levels[levels.size() - 1 - depth] != up) ++depth;
        if (depth == levels.size()) return;  // a level not read ahead
        depth = levels.size() - depth;
    }
    levels.resize(depth);
    levels.push_back(blk->ff_search.get());
    if (up || !shared.threads.empty()) return;
    // The directory the walk starts in: the lister takes its entries from
    // the walk's own table here, before the walk can change it.
    const Search& s = *blk->ff_search;
    auto root = std::make_shared<DirRef>(fcntl(s.dirfd, F_DUPFD_CLOEXEC, 0));
    if (root->fd.get() < 0) return;
    root->table = s.table;
    root->fs_type = s.fs_type;
    std::vector<Kept> entries = entries_taken(*root->table, root->fs_type);
    start_thread(list, std::move(root), std::move(entries));
    if (!shared.lister_shares) start_workers();
}

void cpu_relax() {
#if defined(__SSE2__)
    _mm_pause();
#endif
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
        std::unique_lock<std::mutex> hold(shared.listed_lock, std::try_to_lock);
        if (!hold) return nullptr;  // read here rather than wait
        auto& dirs = shared.listed_dirs;
        // In the walk's order: those before it the walk has passed.
        auto it = std::find_if(dirs.begin(), dirs.end(), [&](const auto& d) {
            return d.first == std::make_pair(dev_t(dev), ino_t(ino));
        });
        if (it == dirs.end()) return nullptr;
        table = std::move(it->second);
        dirs.erase(dirs.begin(), it + 1);
    }
    tell_lister();
    return describes(*table, fd) ? table : nullptr;
}

Stream* take_read_ahead(ffblk* blk, const Mode& mode, bool still_named) {
    if (!active || mode.write) return nullptr;
    free_in_use();
    const Search* s = blk->ff_search.get();
    if (!s || s->current < 0) return nullptr;
    // The walk's place: the current entries of its levels down to this one.
    size_t depth = levels.size();
    while (depth > 0 && levels[depth - 1] != s) --depth;
    if (depth == 0 || depth > MAX_DEPTH) return nullptr;
    uint32_t place[MAX_DEPTH];
    for (size_t i = 0; i < depth; ++i) place[i] = uint32_t(levels[i]->current);
    Job* found = nullptr;
    for (;;) {
        if (walked == shared.listed.load()) {  // not listed yet: the walk opens it itself
            tell_lister();
            break;
        }
        Job& job = shared.ring[walked % RING];
        const int c = compare_place(job, place, uint32_t(depth));
        if (c > 0) break;  // not among the jobs
        if (c < 0) {
            if (Job* passed = take(job)) {
                in_use = passed;
                free_in_use();
            }
            continue;
        }
        // A worker has begun it: its result comes sooner than the walk's
        // own reading would, unless the worker is kept from running.
        for (int spins = 0; spins < 20000 && job.state == BUSY; ++spins) cpu_relax();
        found = take(job);
        break;
    }
    if (!found) return nullptr;
    in_use = found;
    // Only the very file found, and with still_named only while it bears
    // its DOS name; else the walk's own opening tells why.
    if (!found->prepared || found->st.st_dev != blk->ff_dev || found->st.st_ino != blk->ff_ino ||
        (still_named && !detail::still_named(blk)))
        return nullptr;
    complete_listed(blk, found->st);
    return make_counted_stream(mode, found->st, found->records, found->kept);
}

}  // namespace detail

}  // namespace dos
