#include "engine/undo_journal.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <signal.h>
#include <thread>
#include <vector>

#include "dos/read_ahead.h"
#include "engine/content_hash.h"
#include "engine/journal_index.h"
#include "engine/record.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

namespace {

UndoSettings settings;
std::string notes;  // for standard error when the program ends

// A run's folder on its way out of the journal: no run's name.
const std::string DROPPED = ".dropped-";

// Originals this large have a file of their own, and are put on the disk
// before their file is emptied, as the copy-back puts such files there.
constexpr int64_t OWN_FROM = int64_t(1) << 20;

struct OlderRun {
    std::string name;
    int64_t bytes;
};

// A thread of the journal's own, which copies an original while record
// processing reads its file and hashes a large new content while the
// copy-back writes it. Jobs run one at a time in the order posted; the
// program's thread waits for them where their results are needed. Every
// signal is blocked in it, so that the signals reach the program's thread
// as ever. Where processors are to spare (spins), the thread looks for
// the next job for a while before it sleeps, and the program's thread
// waits for a job spinning too: a thread woken here waits long for a
// processor, longer than a small original takes to copy.
class Worker {
public:
    bool spins() const { return spin_; }
    ~Worker() { stop(); }
    void post(std::function<void()> job) {
        if (!thread_.joinable()) start();
        {
            std::lock_guard<std::mutex> hold(m_);
            jobs_.push_back(std::move(job));
            posted_.fetch_add(1, std::memory_order_release);
        }
        wake_.notify_one();
    }
    // Until every job posted has ended.
    void wait() {
        for (int i = 0; spin_ && i < SPINS && ended_.load(std::memory_order_acquire) != posted_.load(); ++i)
            dos::cpu_relax();
        if (ended_.load(std::memory_order_acquire) == posted_.load()) return;
        std::unique_lock<std::mutex> hold(m_);
        idle_.wait(hold, [&] { return jobs_.empty() && !busy_; });
    }
    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> hold(m_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
        stopping_ = false;
    }

private:
    void start() {
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);  // the thread starts with them all blocked
        thread_ = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    void run() {
        std::unique_lock<std::mutex> hold(m_);
        uint32_t taken = 0;
        for (;;) {
            if (spin_ && jobs_.empty() && !stopping_) {
                hold.unlock();
                for (int i = 0; i < SPINS && posted_.load(std::memory_order_acquire) == taken; ++i) dos::cpu_relax();
                hold.lock();
            }
            wake_.wait(hold, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and every job done
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            ++taken;
            busy_ = true;
            hold.unlock();
            job();
            ended_.fetch_add(1, std::memory_order_release);
            hold.lock();
            busy_ = false;
            if (jobs_.empty()) idle_.notify_all();
        }
    }
    std::thread thread_;
    std::mutex m_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false, stopping_ = false;
    // About 200 us, longer than a Replace takes for a small file.
    static constexpr int SPINS = 10000;
    const bool spin_ = dos::usable_cores() >= dos::SPIN_FROM_CORES;
    std::atomic<uint32_t> posted_{0}, ended_{0};
};

// The current file's original, from its first changed record until its
// copy-back has ended (or the file was left as it was). Its copy is the
// worker's until the worker is waited for.
struct Pending {
    bool active = false;     // asked for the current file
    std::string why;         // why it is not covered ("" when it is kept)
    std::string real, dos;
    uint64_t dev = 0, ino = 0;
    int64_t old_size = 0;
    long n = 0;
    bool own = false;
    int64_t at = 0;          // in the pack
    int error = 0;           // the copy's failure
    bool indexed = false;    // its index line is written: the file is rewritten
    bool durable = false;
    std::string old_hash;    // the original's
    std::string new_hash;    // a large new content's, from the worker
    bool hashing = false;
};

// The journal of the run going on.
struct Journal {
    bool tried = false;      // its folder was asked for
    std::string why;         // why there is none ("" when there is one)
    dos::OwnDir state, runs, folder;
    dos::OwnFile index, pack;
    std::string name;
    std::deque<OlderRun> older;  // the runs kept before it, oldest first
    int64_t older_bytes = 0, bytes = 0;
    long files = 0;
    bool names_on_disk = false;
    std::vector<std::string> uncovered;  // the DOS names of the files not covered
    bool located = false;    // the journal's folder is known: its identity
    uint64_t dev = 0, ino = 0;
    // The current file's original when it is small, read for the worker
    // to write (it outlives the worker, which ends first).
    std::unique_ptr<char[]> small_original;
    Pending pending;
    Worker worker;
};
std::unique_ptr<Journal> journal = std::make_unique<Journal>();

std::string trimmed(const char* text) {
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string reason(int error) { return std::strerror(error); }

// Drops the oldest run that no running DALK holds: false when there is none.
bool drop_oldest(const char* because) {
    Journal& j = *journal;
    for (auto it = j.older.begin(); it != j.older.end(); ++it) {
        dos::OwnDir folder;
        dos::OwnFile index;
        if (folder.open_sub(j.runs, it->name, false) == 0 && index.open(folder, "index", true) == 0 &&
            index.lock() != 0)
            continue;  // in use
        index.close();
        folder.close();
        if (!drop_run(j.runs, it->name)) continue;
        const std::string line = "Undo journal: run " + it->name + " dropped, " + because;
        notes += message_line(line.c_str());
        j.older_bytes -= it->bytes;
        j.older.erase(it);
        return true;
    }
    return false;
}

std::string budget_text() { return "the journal keeps at most " + size_text(settings.budget); }

// A name for the run's folder from the time it begins: the first of
// YYYYMMDD-HHMMSS, -2, -3 ... that is free.
bool make_folder() {
    Journal& j = *journal;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int n = 1; n < 1000; ++n) {
        j.name = n == 1 ? stamp : std::string(stamp) + "-" + std::to_string(n);
        if (j.folder.open_sub(j.runs, j.name, true) == 0) return true;
        if (errno != EEXIST) break;
    }
    j.why = reason(errno);
    return false;
}

// The run's folder, made at its first rewrite: the oldest runs dropped
// first while the journal holds as many as it keeps.
void open_run(const std::string& start_real) {
    Journal& j = *journal;
    j.tried = true;
    if (!j.why.empty()) return;
    if (!open_runs_folder(j.state, j.runs, true, j.why)) return;
    std::vector<std::string> names;
    for (const std::string& name : j.runs.names()) {
        if (is_run_name(name)) names.push_back(name);
        else if (name.rfind(DROPPED, 0) == 0) j.runs.remove_sub(name);  // a drop that a kill cut short
    }
    for (const std::string& name : names) {
        dos::OwnDir folder;
        const int64_t bytes = folder.open_sub(j.runs, name, false) == 0 ? folder.file_bytes() : 0;
        j.older.push_back({name, bytes});
        j.older_bytes += bytes;
    }
    const std::string kept = "the journal keeps " + std::to_string(settings.runs) + " runs";
    while (j.older.size() >= size_t(std::max(settings.runs, 1)) && drop_oldest(kept.c_str())) {
    }
    if (!make_folder()) return;
    char when[24];
    std::snprintf(when, sizeof when, "%" PRId64, int64_t(std::time(nullptr)));
    const std::string line =
        index_line({"run", when, index_text(start_real), index_text(trimmed(PATH)),
                    index_text(std::string_view(S_FROM, size_t(F_LEN))), index_text(std::string_view(S_TO, size_t(T_LEN)))});
    if (j.index.create(j.folder, "index") != 0 || j.index.lock() != 0 || j.pack.create(j.folder, "pack") != 0 ||
        j.index.append(line.data(), line.size()) != 0) {
        j.why = reason(errno);
        j.index.close();
        j.runs.remove_sub(j.name);
    }
}

void not_covered(const std::string& real, const std::string& dos, const std::string& why) {
    Journal& j = *journal;
    j.uncovered.push_back(dos);
    const std::string text = "Not covered by undo (" + why + ")";
    notes += message_line(text.c_str(), real.c_str());
    if (!j.index.held()) return;
    const std::string line = index_line({"uncovered", index_text(real), index_text(dos), index_text(why)});
    j.index.append(line.data(), line.size());
}

// The names of the folder's entries on the disk, and the run's folder in
// the journal's, once a run.
bool names_on_disk() {
    Journal& j = *journal;
    if (j.folder.sync() != 0) return false;
    if (j.names_on_disk) return true;
    j.names_on_disk = j.runs.sync() == 0 && j.state.sync() == 0;
    return j.names_on_disk;
}

}  // namespace

void set_undo_settings(const UndoSettings& s) { settings = s; }
const UndoSettings& undo_settings() { return settings; }

std::string size_text(int64_t bytes) {
    const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    double value = double(bytes);
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) std::snprintf(text, sizeof text, "%" PRId64 " bytes", bytes);
    else if (value == double(int64_t(value))) std::snprintf(text, sizeof text, "%.0f %s", value, units[unit]);
    else std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

bool journal_path(std::string& path) {
    if (!dos::user_state_path(path)) return false;
    path += "/dalk";
    return true;
}

bool open_runs_folder(dos::OwnDir& state, dos::OwnDir& runs, bool make, std::string& why) {
    std::string path;
    if (!journal_path(path)) {
        why = "no home folder";
        return false;
    }
    // Another DALK may make the folder between the look and the making.
    const bool ok = state.open_path(path, make) == 0 &&
                    (runs.open_sub(state, "undo", false) == 0 ||
                     (make && errno == ENOENT &&
                      (runs.open_sub(state, "undo", true) == 0 ||
                       (errno == EEXIST && runs.open_sub(state, "undo", false) == 0))));
    if (!ok) why = path + ": " + reason(errno);
    return ok;
}

bool drop_run(dos::OwnDir& runs, const std::string& name) {
    const std::string out = DROPPED + name;
    runs.remove_sub(out);  // left by a kill
    if (runs.rename(name, out) != 0) return false;
    runs.remove_sub(out);
    return true;
}

bool is_run_name(const std::string& name) {
    if (name.size() < 15 || name[8] != '-') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i == 8 || (i == 15 && c == '-' && name.size() > 16)) continue;
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void begin_undo_run() {
    journal = std::make_unique<Journal>();
    Journal& j = *journal;
    // Where the journal is, so that the walk passes it over; a Replace
    // that keeps originals makes it.
    std::string path;
    const bool make = SR == SR_REPLACE && settings.on;
    if (!journal_path(path)) {
        j.why = "no home folder";
    } else if (j.state.open_path(path, make) == 0) {
        j.located = true;
        j.dev = j.state.dev();
        j.ino = j.state.ino();
    } else {
        j.why = path + ": " + reason(errno);
    }
}

namespace {

bool write_line(const std::string& line, bool sync) {
    Journal& j = *journal;
    return j.index.append(line.data(), line.size()) == 0 && (!sync || (j.index.sync_data() == 0 && names_on_disk()));
}

// The original of a file that was not rewritten after all (ESC, a read
// error) is taken back out of the journal.
void settle_pending() {
    Journal& j = *journal;
    Pending& p = j.pending;
    if (!p.active) return;
    j.worker.wait();
    if (!p.indexed && p.why.empty()) {
        if (p.error == 0 && p.own) j.folder.remove(own_copy_name(p.n));
        else if (p.error == 0) j.pack.cut(p.at);
        j.bytes -= p.old_size;
    }
    p = Pending{};
}

}  // namespace

void keep_original_from(dos::Stream* file, const std::string& real, const std::string& start_real) {
    if (SR != SR_REPLACE || !settings.on) return;
    Journal& j = *journal;
    settle_pending();
    if (!j.tried) open_run(start_real);
    Pending& p = j.pending;
    p.active = true;
    p.real = real;
    p.dos = trimmed(PATH_FILE);
    p.dev = READ_STAMP.dev;
    p.ino = READ_STAMP.ino;
    p.old_size = READ_STAMP.size;
    if (!j.index.held()) {
        p.why = "no undo journal: " + j.why;
        return;
    }
    if (real.empty() || real[0] != '/') {
        p.why = "its real path is not known";
        return;
    }
    while (j.older_bytes + j.bytes + p.old_size > settings.budget && drop_oldest(budget_text().c_str())) {
    }
    if (j.older_bytes + j.bytes + p.old_size > settings.budget) {
        p.why = "over the undo budget";
        return;
    }
    p.n = ++j.files;
    p.own = p.old_size >= OWN_FROM;
    p.at = p.own ? 0 : j.pack.size();
    j.bytes += p.old_size;
    // Every original is kept with its hash, which an undo checks before it
    // empties the file: an original that did not reach the disk whole (a
    // power cut) is refused, never put back. So no original waits for the
    // disk before its file is emptied.
    // A small original is read into memory at once, and written to the
    // pack and hashed there: by the thread while the records go on where
    // it spins (0.45 s against 0.49 s for the 4,015 files of 50 KB of the
    // generated tree), else here, as handing it to a thread that sleeps
    // costs more than the copy (0.50 s). A large one is copied and hashed
    // by the thread from the file.
    if (!p.own) {
        if (!j.small_original) j.small_original = std::make_unique_for_overwrite<char[]>(size_t(OWN_FROM));
        const char* const bytes = j.small_original.get();
        const size_t n = size_t(p.old_size);
        errno = 0;  // a file found shorter leaves it as it was
        if (dos::fpread(file, j.small_original.get(), n, 0) != long(n)) {
            p.error = errno ? errno : EIO;
            return;
        }
        const auto keep = [&j, &p, bytes, n] {
            errno = 0;
            if (j.pack.append(bytes, n, true) != 0) p.error = errno ? errno : EIO;
            else p.old_hash = hash_of_bytes(bytes, n);
        };
        if (j.worker.spins()) j.worker.post(keep);
        else keep();
        return;
    }
    dos::Stream* source = dos::fdup_reader(file);  // the thread's own, as IN is closed before the copy-back
    if (!source) {
        p.error = errno;
        return;
    }
    j.worker.post([&j, &p, source] {
        dos::OwnFile own;
        ContentHasher hash;
        const auto seen = [&hash](const char* bytes, size_t n) { hash.add(bytes, n); };
        if (own.create(j.folder, own_copy_name(p.n)) != 0 || own.append_copy(source, uint64_t(p.old_size), seen) != 0) {
            p.error = errno ? errno : EIO;
            own.close();
            j.folder.remove(own_copy_name(p.n));
        } else {
            p.old_hash = hash.text();
        }
        dos::fclose(source);
    });
}

void kept_original(const std::string& new_hash, dos::Stream* work, int64_t new_size, bool sync) {
    if (SR != SR_REPLACE || !settings.on) return;
    Journal& j = *journal;
    Pending& p = j.pending;
    if (!p.active || p.dev != READ_STAMP.dev || p.ino != READ_STAMP.ino) return;  // never asked for: no change
    j.worker.wait();
    if (p.why.empty() && p.error) {
        j.bytes -= p.old_size;
        p.why = reason(p.error);
    }
    if (!p.why.empty()) {
        not_covered(p.real, p.dos, p.why);
        return;
    }
    p.durable = sync || p.own;
    // A large new content is hashed while the copy-back writes it; its hash
    // follows in a line of its own once the copy-back has ended.
    dos::Stream* whole = work ? dos::fdup_reader(work) : nullptr;
    if (whole) {
        p.hashing = true;
        j.worker.post([&p, whole, new_size] {
            p.new_hash = hash_of_file(whole, uint64_t(new_size));
            dos::fclose(whole);
        });
    }
    const std::string line = index_line({"file", std::to_string(p.n), std::to_string(p.dev), std::to_string(p.ino),
                                         std::to_string(new_size), work ? "-" : new_hash, std::to_string(p.old_size),
                                         p.own ? "own" : "pack:" + std::to_string(p.at), index_text(p.real),
                                         index_text(p.dos), p.old_hash});
    if (!write_line(line, p.durable)) {
        j.worker.wait();
        p.hashing = false;
        j.bytes -= p.old_size;
        not_covered(p.real, p.dos, reason(errno));
        return;
    }
    p.indexed = true;
}

void original_rewritten() {
    if (SR != SR_REPLACE || !settings.on) return;
    Journal& j = *journal;
    Pending& p = j.pending;
    if (!p.active) return;
    if (p.hashing) {
        j.worker.wait();
        if (!p.new_hash.empty()) write_line(index_line({"rewritten", std::to_string(p.n), p.new_hash}), p.durable);
    }
    p = Pending{};
}

void end_undo_run() {
    Journal& j = *journal;
    settle_pending();
    j.worker.stop();
    if (j.uncovered.size() == 1) {
        error(compose_msg("Undo does not cover:", j.uncovered[0].c_str()));
    } else if (j.uncovered.size() > 1) {
        std::snprintf(MSG, sizeof MSG, "Undo does not cover %zu files, the first: %s", j.uncovered.size(),
                      j.uncovered[0].c_str());
        error(MSG);
    }
    if (j.pack.held()) j.pack.cut(j.pack.size());  // the space taken ahead given back
    j.index.close();
    j.pack.close();
    j.folder.close();
    j.runs.close();
    j.uncovered.clear();
}

void stop_undo_journal() { journal->worker.stop(); }

bool is_journal_folder(const dos::ffblk& entry) {
    return journal->located && entry.ff_dev == journal->dev && entry.ff_ino == journal->ino;
}

void print_undo_notes(std::FILE* to) {
    if (!notes.empty()) std::fputs(notes.c_str(), to);
}

}  // namespace dalk
