// Opening and reading every file of a tree: one thread with plain system
// calls, N threads claiming files from one list (as the read-ahead
// workers do), and io_uring (openat, read and close in the kernel, many
// files in flight), from one thread and from several threads with a ring
// each. Each way opens and reads every regular file (up to 1 MiB, 64 KiB
// a read) and counts its LF bytes; the counts must agree. Best of 5,
// the ways in turn; ratio = time / one thread's.
//
//   build/bench/uring_bench TREE [WAY]
//
// WAY (serial, threads N, tables N (threads with their own descriptor
// tables), uring DEPTH, urings N) runs that way alone, in a
// loop for about 10 seconds, to watch with strace -c, perf or
// /proc/PID/task. After each io_uring run the bench counts the kernel's
// io-wq workers ("iou-wrk-*" among its tasks): the operations the kernel
// could not complete at once were handed to them.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <liburing.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "measure.h"

namespace {

constexpr size_t READ_SIZE = size_t(64) << 10;
constexpr size_t MAX_FILE = size_t(1) << 20;
constexpr int OPEN_FLAGS = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
// A direct descriptor is never inherited: the kernel refuses O_CLOEXEC.
constexpr int DIRECT_OPEN_FLAGS = OPEN_FLAGS & ~O_CLOEXEC;

// A regular file: its directory (held open) and its name.
struct File {
    int dir;
    std::string name;
};

void list(int dir, std::vector<File>& files, size_t& dirs) {
    ++dirs;
    DIR* d = fdopendir(dup(dir));
    if (!d) return;
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_REG) {
            files.push_back({dir, e->d_name});
        } else if (type == DT_DIR) {
            int sub = openat(dir, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) list(sub, files, dirs);
        }
    }
    closedir(d);
}

long count_lf(const char* p, size_t n) { return long(std::count(p, p + n, '\n')); }

long read_file(const File& f, char* buf) {
    int fd = openat(f.dir, f.name.c_str(), OPEN_FLAGS);
    if (fd < 0) return 0;
    long lf = 0;
    size_t got = 0;
    for (;;) {
        ssize_t n = read(fd, buf, READ_SIZE);
        if (n <= 0) break;
        lf += count_lf(buf, size_t(n));
        got += size_t(n);
        if (size_t(n) < READ_SIZE || got >= MAX_FILE) break;
    }
    close(fd);
    return lf;
}

long serial(const std::vector<File>& files) {
    std::vector<char> buf(READ_SIZE);
    long lf = 0;
    for (const File& f : files) lf += read_file(f, buf.data());
    return lf;
}

// Files are claimed a few at a time: one counter shared by every thread.
constexpr size_t CLAIM = 16;

template <class Work>
long on_threads(int n, Work work) {
    std::atomic<size_t> next{0};
    std::atomic<long> total{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) threads.emplace_back([&] { total += work(next); });
    for (auto& t : threads) t.join();
    return total;
}

// With `own_table`, each thread works in a copy of the process's
// descriptor table (unshare(CLONE_FILES)), so that its opens and closes
// do not wait for the other threads' on the table's lock.
long threads(const std::vector<File>& files, int n, bool own_table = false) {
    return on_threads(n, [&](std::atomic<size_t>& next) {
        if (own_table && unshare(CLONE_FILES) != 0) std::perror("unshare");
        std::vector<char> buf(READ_SIZE);
        long lf = 0;
        for (size_t i; (i = next.fetch_add(CLAIM)) < files.size();)
            for (size_t j = i; j < std::min(i + CLAIM, files.size()); ++j) lf += read_file(files[j], buf.data());
        return lf;
    });
}

// One ring with `depth` files in flight, each in its own slot: a direct
// descriptor (no entry in the process's descriptor table, so no lock of
// it) and a buffer. A file's openat and first read go in linked; a full
// read asks for the next; the last closes the slot, linked before the
// next file's openat into the same slot.
class Ring {
public:
    explicit Ring(unsigned depth) : depth_(depth), bufs_(size_t(depth) * READ_SIZE), slots_(depth) {
        // Four entries a slot: between two submissions a slot adds at
        // most three (close, openat, read), so a chain is never split.
        io_uring_params p{};
        p.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
        bool ok = io_uring_queue_init_params(depth * 4, &ring_, &p) == 0;
        if (!ok) {  // an older kernel
            p = {};
            ok = io_uring_queue_init_params(depth * 4, &ring_, &p) == 0;
        }
        if (!ok || io_uring_register_files_sparse(&ring_, depth) != 0) {
            std::fprintf(stderr, "io_uring with %u direct descriptors: not here\n", depth);
            std::exit(1);
        }
    }
    ~Ring() { io_uring_queue_exit(&ring_); }

    // Reads the files that `claim` hands out (an index, or past the end).
    template <class Claim>
    long run(const std::vector<File>& files, Claim claim) {
        long lf = 0;
        unsigned busy = 0;
        for (unsigned s = 0; s < depth_; ++s)
            if (start(files, claim(), s, false)) ++busy;
        while (busy) {
            io_uring_submit_and_wait(&ring_, 1);
            io_uring_cqe* cqe;
            unsigned head, seen = 0;
            io_uring_for_each_cqe(&ring_, head, cqe) {
                ++seen;
                unsigned s = unsigned(cqe->user_data >> 2);
                int res = cqe->res;
                // Only failures report an openat or a close; a failed
                // openat cancels its read without a report of its own.
                Op op = Op(cqe->user_data & 3);
                if (op == CLOSE) continue;
                if (op == READ && res > 0) {
                    lf += count_lf(buffer(s), size_t(res));
                    slots_[s].got += size_t(res);
                }
                if (op == READ && res == int(READ_SIZE) && slots_[s].got < MAX_FILE) {
                    read(s);
                } else if (!start(files, claim(), s, true)) {
                    close(s, 0);
                    --busy;
                }
            }
            io_uring_cq_advance(&ring_, seen);
        }
        io_uring_submit(&ring_);  // the last closes
        return lf;
    }

private:
    struct Slot {
        size_t got = 0;
    };
    enum Op : unsigned { OPEN, READ, CLOSE };
    static uint64_t tag(unsigned s, Op op) { return uint64_t(s) << 2 | op; }
    char* buffer(unsigned s) { return bufs_.data() + size_t(s) * READ_SIZE; }
    io_uring_sqe* sqe() {
        io_uring_sqe* e = io_uring_get_sqe(&ring_);
        if (!e) {
            io_uring_submit(&ring_);
            e = io_uring_get_sqe(&ring_);
        }
        return e;
    }
    void close(unsigned s, unsigned flags) {
        io_uring_sqe* e = sqe();
        io_uring_prep_close_direct(e, s);
        e->flags |= flags | IOSQE_CQE_SKIP_SUCCESS;
        io_uring_sqe_set_data64(e, tag(s, CLOSE));
    }
    void read(unsigned s) {
        io_uring_sqe* e = sqe();
        io_uring_prep_read(e, int(s), buffer(s), READ_SIZE, slots_[s].got);
        e->flags |= IOSQE_FIXED_FILE;
        io_uring_sqe_set_data64(e, tag(s, READ));
    }
    bool start(const std::vector<File>& files, size_t i, unsigned s, bool after_close) {
        if (i >= files.size()) return false;
        // The close, the openat and the read must run in this order: the
        // close whatever it gave, the read only on an opened file.
        if (after_close) close(s, IOSQE_IO_HARDLINK);
        io_uring_sqe* e = sqe();
        io_uring_prep_openat_direct(e, files[i].dir, files[i].name.c_str(), DIRECT_OPEN_FLAGS, 0, s);
        e->flags |= IOSQE_IO_LINK | IOSQE_CQE_SKIP_SUCCESS;
        io_uring_sqe_set_data64(e, tag(s, OPEN));
        slots_[s].got = 0;
        read(s);
        return true;
    }

    unsigned depth_;
    std::vector<char> bufs_;
    std::vector<Slot> slots_;
    io_uring ring_{};
};

long uring(const std::vector<File>& files, unsigned depth) {
    Ring ring(depth);
    size_t next = 0;
    return ring.run(files, [&] { return next++; });
}

long urings(const std::vector<File>& files, int n, unsigned depth) {
    return on_threads(n, [&](std::atomic<size_t>& next) {
        Ring ring(depth);
        // Each ring takes a few files at a time from the shared counter.
        size_t from = 0, to = 0;
        return ring.run(files, [&] {
            if (from == to) {
                from = std::min(next.fetch_add(CLAIM), files.size());
                to = std::min(from + CLAIM, files.size());
                if (from == to) return files.size();
            }
            return from++;
        });
    });
}

// The kernel's io-wq workers of this process: they linger a few seconds
// after their work, so counting them just after a run sees them.
int io_wq_workers() {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        std::string comm = std::string("/proc/self/task/") + e->d_name + "/comm";
        char name[32] = {};
        int fd = open(comm.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::read(fd, name, sizeof name - 1) > 0 && !strncmp(name, "iou-wrk", 7)) ++n;
        ::close(fd);
    }
    closedir(d);
    return n;
}

struct Way {
    std::string name;
    std::function<long()> run;
    bool uses_uring = false;
    double best = 1e30;
    long lf = 0;
    int workers = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TREE [serial | threads N | tables N | uring DEPTH | urings N]\n", argv[0]);
        return 2;
    }
    int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<File> files;
    size_t dirs = 0;
    list(root, files, dirs);
    io_uring probe;
    int refused = -io_uring_queue_init(8, &probe, 0);
    if (!refused) io_uring_queue_exit(&probe);
    cpu_set_t cpus;
    sched_getaffinity(0, sizeof cpus, &cpus);
    std::printf("%s: %zu files, %zu directories; io_uring_queue_init: %s; %d processors usable\n", argv[1],
                files.size(), dirs, refused ? strerror(refused) : "works", CPU_COUNT(&cpus));

    std::vector<Way> ways;
    ways.push_back({"one thread, openat/read/close", [&] { return serial(files); }});
    for (int n : {1, 2, 4, 8}) ways.push_back({std::to_string(n) + " threads", [&, n] { return threads(files, n); }});
    for (int n : {4, 8})
        ways.push_back({std::to_string(n) + " threads, own descriptor tables", [&, n] { return threads(files, n, true); }});
    for (unsigned d : {32u, 64u, 256u})
        if (!refused) ways.push_back({"io_uring, depth " + std::to_string(d), [&, d] { return uring(files, d); }, true});
    for (int n : {2, 4, 8})
        if (!refused) ways.push_back(
            {std::to_string(n) + " rings on threads, depth 64", [&, n] { return urings(files, n, 64); }, true});

    if (argc >= 3) {  // one way alone, to watch
        std::string way = argv[2];
        int arg = argc >= 4 ? std::atoi(argv[3]) : 0;
        std::function<long()> run = way == "serial"    ? std::function<long()>([&] { return serial(files); })
                                    : way == "threads" ? [&] { return threads(files, arg); }
                                    : way == "tables"  ? [&] { return threads(files, arg, true); }
                                    : way == "uring"   ? [&] { return uring(files, unsigned(arg)); }
                                                       : std::function<long()>([&] { return urings(files, arg, 64); });
        auto start = std::chrono::steady_clock::now();
        int rounds = 0;
        long lf = 0;
        while (bench::seconds_since(start) < 10) lf = run(), ++rounds;
        std::printf("%s %d: %d rounds, %.4f s each, %ld LF, %d io-wq workers\n", way.c_str(), arg, rounds,
                    bench::seconds_since(start) / rounds, lf, io_wq_workers());
        return 0;
    }

    for (int round = 0; round < 5; ++round)
        for (Way& w : ways) {
            auto start = std::chrono::steady_clock::now();
            w.lf = w.run();
            w.best = std::min(w.best, bench::seconds_since(start));
            if (w.uses_uring) w.workers = std::max(w.workers, io_wq_workers());
        }
    bool agree = true;
    for (const Way& w : ways) {
        std::printf("  %-34s %8.4f s  ratio %5.2f", w.name.c_str(), w.best, w.best / ways[0].best);
        if (w.uses_uring) std::printf("  (io-wq workers seen: %d)", w.workers);
        std::printf("\n");
        agree = agree && w.lf == ways[0].lf;
    }
    std::printf("  LF counted: %ld%s\n", ways[0].lf, agree ? "" : "  -- THE WAYS DISAGREE");
    return agree ? 0 : 1;
}
