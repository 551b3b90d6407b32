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
// prepare each; the walk's thread takes them by their numbers as it
// reaches their files. No lock is taken for a file: a job's state changes
// by exchange, so the walk never waits for a worker that a busy machine
// has put aside for milliseconds.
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
// Sub-directories read by workers that the lister has not reached.
constexpr size_t SUBS_READ_AHEAD = 64;
// Directories listed that the walk has not entered (yet).
constexpr size_t MAX_LISTED = 512;
// The memory a job's result keeps between jobs.
constexpr size_t KEPT_RETAINED = size_t(64) << 10;
// A file this large is left to the walk, which reads it in parts with the
// workers (fparts_begin): parts of PART_SIZE bytes or more, at most
// MOST_PARTS, and those prepared or in hand ahead of the one the walk
// takes next within PARTS_AHEAD bytes of the file (at least two parts a
// thread). Small parts hold little of a file where every line is kept, and
// the workers then wait for the walk once the parts prepared and not yet
// taken keep PARTS_HELD (a part in hand keeps at most MOST_KEPT).
constexpr off_t SPLIT_FROM = off_t(16) << 20;
constexpr off_t PART_SIZE = off_t(1) << 20;
constexpr off_t MOST_PARTS = 4096;
constexpr off_t PARTS_AHEAD = off_t(64) << 20;
constexpr size_t PARTS_HELD = size_t(4) << 20;
// A part begins at its first line: lines longer than this, where a part
// begins or ends, leave the rest of the file to the walk.
constexpr off_t LINE_LOOKED = off_t(64) << 10;

// A directory open for the lister and the workers.
struct Prelisted;

struct DirRef {
    int fd = -1;
    std::shared_ptr<detail::Table> table;  // keeps the entries' names
    unsigned long fs_type = 0;
    uint32_t depth = 0;  // of its entries' places
    uint32_t place[MAX_DEPTH];
    DirRef();
    ~DirRef();
};

enum State : uint32_t { FREE, LISTED, BUSY, READY, TAKEN };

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
    off_t lines_end = 0;           // where its last line ends
    bool met_ctrl_z = false;       // the text ends in it
    bool lone_cr = false;          // it holds a CR that no LF follows
    std::vector<char> kept;
};

struct Split {
    explicit Split(int fd, off_t size) : fd(fd), size(size) {}
    detail::HostFd fd;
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
};

// The state of the threads. Never destroyed: a program that ends in the
// middle of a run leaves its threads to the end of the process.
struct Shared {
    Job ring[RING];
    // Jobs put in the ring, and claimed by workers (numbers that wrap
    // around, as the ring does).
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
    // Sub-directories offered to the workers, the lister's next first, and
    // those read and not yet reached by the lister.
    std::mutex sub_lock;
    std::deque<std::shared_ptr<Prelisted>> subs;
    std::atomic<size_t> subs_waiting{0}, subs_read{0};
    // The large file the walk reads in parts, and whether a part of it may
    // be claimed (false may be stale: the walk then prepares the part).
    std::mutex split_lock;
    std::shared_ptr<Split> split;
    std::atomic<bool> parts_wanted{false};
    std::vector<std::thread> threads;
    unsigned workers = 0;
    int idle_spins = 0;
    bool files_ahead = true;  // else large files in parts alone
    Wanted wanted = nullptr;
    bool subdirs = false;
    RecordCount count;
    bool binary = false;
};
Shared& shared = *new Shared;

DirRef::DirRef() { ++shared.open_dirs; }
DirRef::~DirRef() {
    if (fd >= 0) close(fd);
    --shared.open_dirs;
}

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

void cpu_relax() {
#if defined(__SSE2__)
    _mm_pause();
#endif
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
    detail::HostFd fd(detail::open_at(job.dir->fd, job.real, O_RDONLY | O_NONBLOCK));
    if (!fd.ok()) return;
    if (fstat(fd.get(), &job.st) != 0 || !S_ISREG(job.st.st_mode)) return;
    detail::Mode mode;
    detail::parse_mode(shared.binary ? "rb" : "r", mode);
    if (job.st.st_size >= SPLIT_FROM) return;  // read in parts when the walk reaches it
    Stream* s = detail::make_stream(fd.get(), mode, job.st);
    detail::fcancel_when(s, &job.cancel);
    job.records = shared.count(s, job.kept, true);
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
    const off_t from = off_t(k) * split.part_size, next = std::min(split.size, from + split.part_size);
    const off_t begin = line_start(split.fd.get(), from, next);
    const off_t end = begin < 0 || begin == next ? begin : line_start(split.fd.get(), next, split.size);
    part.lines_end = end;
    if (begin < 0 || end < 0) {
        part.records = -1;
    } else if (begin == next) {
        part.records = 0;  // no line begins in its bytes
    } else {
        Stream* s = detail::make_part_stream(split.fd.get(), split.mode, split.st, begin, end);
        detail::fcancel_when(s, &split.cancel);
        part.records = shared.count(s, part.kept, begin == 0);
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

// A directory's entries to take, and its sub-directories' readings ahead
// in their order.
struct Prelisted;
struct Listing {
    std::vector<Kept> entries;
    std::vector<std::shared_ptr<Prelisted>> subs;
};

// A sub-directory that a worker may read before the lister reaches it:
// the lister reads it itself when no worker has begun it, else waits for
// the worker.
struct Prelisted {
    std::atomic<uint32_t> state{LISTED};
    std::shared_ptr<DirRef> parent;  // until it is read
    Kept entry;
    std::shared_ptr<DirRef> dir;  // as read (null when it could not be)
    Listing listing;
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

// A directory's listing: its entries, and its sub-directories offered for
// the workers to read, the first first (the lister's next).
Listing listing_of(const std::shared_ptr<DirRef>& dir) {
    Listing l{entries_taken(*dir->table, dir->fs_type), {}};
    if (!shared.subdirs) return l;
    for (const Kept& e : l.entries) {
        if (!e.is_dir) continue;
        l.subs.push_back(std::make_shared<Prelisted>());
        l.subs.back()->parent = dir;
        l.subs.back()->entry = e;
    }
    if (l.subs.empty()) return l;
    {
        std::lock_guard<std::mutex> hold(shared.sub_lock);
        shared.subs.insert(shared.subs.begin(), l.subs.begin(), l.subs.end());
        shared.subs_waiting = shared.subs.size();
    }
    new_work();
    return l;
}

// A sub-directory read; null when it cannot be read.
std::shared_ptr<DirRef> open_sub(const DirRef& parent, const Kept& e) {
    if (parent.depth + 1 >= MAX_DEPTH) return nullptr;
    detail::HostFd fd(detail::open_at(parent.fd, e.real, O_RDONLY | O_DIRECTORY));
    if (!fd.ok()) return nullptr;
    std::shared_ptr<detail::Table> table = detail::read_dir(fd.get(), false);
    if (!table) return nullptr;
    auto dir = std::make_shared<DirRef>();
    dir->fs_type = table->dev == parent.table->dev ? parent.fs_type : detail::fs_type(fd.get());
    dir->table = std::move(table);
    dir->fd = fd.release();
    dir->depth = parent.depth + 1;
    std::copy(parent.place, parent.place + parent.depth, dir->place);
    dir->place[parent.depth] = e.index;
    return dir;
}

// A sub-directory read with its entries, and the sub-directories under it
// offered in turn.
void read_sub(Prelisted& sub) {
    sub.dir = open_sub(*sub.parent, sub.entry);
    sub.parent.reset();
    if (!sub.dir) return;
    sub.listing = listing_of(sub.dir);
}

// Whether a sub-directory waits for a worker to read it, and not enough
// read ones wait for the lister already.
bool sub_to_read() { return shared.subs_waiting != 0 && shared.subs_read < SUBS_READ_AHEAD; }

// A worker reads the next sub-directory offered, if one is to be read:
// whether it did.
bool read_offered_sub() {
    if (!sub_to_read()) return false;
    std::shared_ptr<Prelisted> sub;
    {
        std::lock_guard<std::mutex> hold(shared.sub_lock);
        while (!shared.subs.empty() && !sub) {
            sub = std::move(shared.subs.front());
            shared.subs.pop_front();
            uint32_t listed = LISTED;
            if (!sub->state.compare_exchange_strong(listed, BUSY)) sub.reset();  // the lister's
        }
        shared.subs_waiting = shared.subs.size();
    }
    if (!sub) return false;
    ++shared.subs_read;
    read_sub(*sub);
    sub->state = READY;
    return true;
}

// The lister at a sub-directory: as a worker read it, or read now.
void take_sub(Prelisted& sub) {
    uint32_t listed = LISTED;
    if (sub.state.compare_exchange_strong(listed, TAKEN)) return read_sub(sub);
    for (unsigned spins = 0; sub.state == BUSY; ++spins)
        if (spins < 1000) cpu_relax();
        else sched_yield();
    // A worker kept from reading further sub-directories may go on.
    if (shared.subs_read-- == SUBS_READ_AHEAD) new_work();
}

void work() {
    for (;;) {
        const uint32_t seen = shared.work_seq.load();
        if (shared.stopping) return;
        if (prepare_offered_part() || read_offered_sub()) continue;
        uint32_t n = shared.claimed.load();
        if (n == shared.listed.load()) {
            // A moment's wait before sleeping: the lister then publishes
            // without waking anyone, which cost it half its time.
            auto idle = [] {
                return shared.claimed.load() == shared.listed.load() && !sub_to_read() && !shared.parts_wanted &&
                       !shared.stopping;
            };
            for (int spins = 0; spins < shared.idle_spins && idle(); ++spins) cpu_relax();
            if (!idle()) continue;
            ++shared.sleeping;
            if (idle()) sleep_while(shared.work_seq, seen);
            --shared.sleeping;
            continue;
        }
        if (!shared.claimed.compare_exchange_weak(n, n + 1)) continue;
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
void list(std::shared_ptr<DirRef> root, Listing root_listing) {
    struct Level {
        std::shared_ptr<DirRef> dir;
        Listing listing;
        size_t next = 0, next_sub = 0;
    };
    std::vector<Level> stack;
    stack.push_back({std::move(root), std::move(root_listing)});
    uint32_t seq = shared.listed.load();
    auto publish = [&] {
        if (seq == shared.listed.load(std::memory_order_relaxed)) return;
        shared.listed.store(seq);
        new_work();
    };
    while (!stack.empty() && !shared.stopping) {
        Level& top = stack.back();
        if (top.next == top.listing.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Kept& e = top.listing.entries[top.next++];
        if (e.is_dir) {
            publish();
            if (!lister_wait([] { return shared.open_dirs < MAX_OPEN_DIRS; })) break;
            const std::shared_ptr<Prelisted> sub = std::move(top.listing.subs[top.next_sub++]);
            take_sub(*sub);
            if (sub->dir) {
                offer(*sub->dir);
                stack.push_back({std::move(sub->dir), std::move(sub->listing)});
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
    if (++walked % TOLD_EVERY == 0) tell_lister();
    return was == READY ? &job : nullptr;  // else the worker frees it
}

}  // namespace

void read_ahead_begin(unsigned workers, bool files_ahead, Wanted wanted, bool subdirs, RecordCount count,
                      bool binary) {
    read_ahead_end();
    if (workers == 0) return;
    shared.stopping = false;
    shared.workers = workers;
    // The workers, the lister and the walk.
    shared.idle_spins = usable_cores() > workers + 2 ? IDLE_SPINS : 0;
    shared.files_ahead = files_ahead;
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
    in_use = nullptr;
    for (Job& job : shared.ring) {
        job.dir.reset();
        job.state = FREE;
        std::vector<char>().swap(job.kept);
    }
    shared.listed_dirs.clear();
    shared.subs.clear();
    shared.subs_waiting = shared.subs_read = 0;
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
template <class Lister>
void start_threads(Lister lister) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    lister();
    for (unsigned i = 0; i < shared.workers; ++i) shared.threads.emplace_back(work);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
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
    detail::HostFd fd(fcntl(detail::stream_fd(s), F_DUPFD_CLOEXEC, 0));
    if (!fd.ok()) return false;
    // A process of one thread spares every lock of the C library: the
    // workers that only read large files start with the first.
    if (shared.threads.empty()) start_threads([] {});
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
        split.held -= split.parts[k - 1].kept.capacity();
        std::vector<char>().swap(split.parts[k - 1].kept);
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
    new_work();
    out->records = part.records;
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
    // Without files read ahead the workers start with the first large file.
    if (!active || !blk->ff_search || !shared.files_ahead) return;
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
    auto root = std::make_shared<DirRef>();
    root->fd = fcntl(s.dirfd, F_DUPFD_CLOEXEC, 0);
    if (root->fd < 0) return;
    root->table = s.table;
    root->fs_type = s.fs_type;
    Listing listing = listing_of(root);
    start_threads([&] { shared.threads.emplace_back(list, std::move(root), std::move(listing)); });
}

unsigned usable_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? unsigned(n) : 1;
}

namespace detail {

std::shared_ptr<Table> listed_ahead(int fd, uint64_t dev, uint64_t ino) {
    if (!active || !shared.files_ahead) return nullptr;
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
    if (!active || mode.write || !shared.files_ahead) return nullptr;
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
