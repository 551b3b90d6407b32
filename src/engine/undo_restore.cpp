/*
 * Undoes one recorded run by writing each file's kept bytes back over it. undo_run picks the run,
 * locks its index before reading it, and hands the files one at a time to put_back. put_back opens
 * the file, loads and checks the original, decides from sizes and hashes whether the file may be
 * touched, and only then lets rewrite empty and refill it. The index, shared by these steps, gets
 * a line before and after each rewrite, which is how a later undo tells a half-written file from
 * one the user changed.
 */
#include "engine/undo_restore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "dos/own_dir.h"
#include "dos/process_signals.h"
#include "engine/content_hash.h"
#include "engine/undo_journal.h"

namespace dalk {

namespace {

// Files this large are put on the disk when they are put back, and their
// index lines before.
constexpr int64_t SYNC_FROM = int64_t(1) << 20;
// The step in which originals are copied and files compared, and so the size of each buffer in
// starts_as.
constexpr size_t BLOCK = size_t(1) << 20;

// Keeps the order that names() gives, on which undo_run relies when it takes the last name as the
// latest run.
std::vector<std::string> run_names(const dos::OwnDir& runs) {
    std::vector<std::string> names = runs.names();
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !is_run_name(n); }),
                names.end());
    return names;
}

// A kept original: in memory (from the pack), or in a file of its own.
struct Original {
    std::string bytes;
    dos::OwnFile own;
    // Closed by the destructor's body, so before own itself is destroyed.
    dos::Stream* file = nullptr;  // reading own
    bool in_memory = true;
    ~Original() {
        if (file) dos::fclose(file);
    }
    // Its first n bytes, from offset at: how many could be read.
    long read(char* buf, size_t n, uint64_t at) const {
        // Both branches may give fewer bytes than asked, so callers compare the count: of a
        // 10-byte original in memory, 4 bytes from offset 8 give 2.
        if (!in_memory) return dos::fpread(file, buf, n, long(at));
        if (at >= bytes.size()) return 0;
        const size_t k = std::min<size_t>(n, bytes.size() - size_t(at));
        std::memcpy(buf, bytes.data() + at, k);
        return long(k);
    }
};

// The original, whole: the journal does not wait for the disk before a
// file is emptied, so an original that a power cut kept from reaching it
// is told by its hash, and never put back.
bool load(Original& o, const KeptFile& f, const dos::OwnDir& folder, const dos::OwnFile& pack) {
    if (!f.own) {
        o.bytes.resize(size_t(f.old_size));
        // A short read counts as failure too, so a pack that ends early is not taken for a whole
        // original.
        return pack.read_at(o.bytes.data(), o.bytes.size(), uint64_t(f.at)) == long(f.old_size) &&
               (f.old_hash.empty() || hash_of_bytes(o.bytes.data(), o.bytes.size()) == f.old_hash);
    }
    o.in_memory = false;
    // The size is compared first, which spares hashing a large copy that is plainly incomplete.
    if (o.own.open(folder, own_copy_name(f.n), false) != 0 || o.own.size() != f.old_size) return false;
    o.file = o.own.reader();
    return o.file != nullptr && (f.old_hash.empty() || hash_of_file(o.file, uint64_t(f.old_size)) == f.old_hash);
}

// Whether the file's first n bytes are the original's first n.
bool starts_as(dos::Stream* s, const Original& o, uint64_t n) {
    // The buffers are static and kept between calls, so two threads must not be in this function
    // at once.
    static const std::unique_ptr<char[]> a = std::make_unique_for_overwrite<char[]>(BLOCK),
                                         b = std::make_unique_for_overwrite<char[]>(BLOCK);
    // With n of 0 nothing is compared and the answer is true: a file that was emptied but not yet
    // written counts as the start of its original.
    for (uint64_t at = 0; at < n;) {
        const size_t k = size_t(std::min<uint64_t>(BLOCK, n - at));
        if (dos::fpread(s, a.get(), k, long(at)) != long(k) || o.read(b.get(), k, at) != long(k) ||
            std::memcmp(a.get(), b.get(), k) != 0)
            return false;
        at += k;
    }
    return true;
}

// Words for the errno that dos::frewrite_host leaves; it has to be taken before another call
// changes errno.
std::string why_not_opened(int error) {
    switch (error) {
    case ENOENT: return "it is gone";
    case EBUSY: return "another file stands under its name";
    case EACCES: return "it is read-only or no regular file";
    case ELOOP: return "a symbolic link stands in its path";
    default: return std::strerror(error);
    }
}

// Appends one line on file n to the index; true only when it was written and, with sync, also put
// on the disk.
bool note(dos::OwnFile& index, const char* what, long n, bool sync) {
    const std::string line = index_line({what, std::to_string(n)});
    return index.append(line.data(), line.size()) == 0 && (!sync || index.sync_data() == 0);
}

// Writes the original over the file (emptied first) and compares: 0, or
// the reason it failed.
std::string rewrite(dos::Stream* s, Original& o, bool sync) {
    // From here the file's former content is gone, so the original must have passed load before
    // this is called.
    if (dos::fempty(s) != 0) return std::strerror(errno);
    int same;
    if (o.in_memory) {
        if (dos::fwrite_text(o.bytes.data(), o.bytes.size(), s) != 0) return std::strerror(errno);
        same = dos::fcompare_bytes(s, o.bytes.data(), o.bytes.size());
    } else {
        for (;;) {
            const long n = dos::fcopy(o.file, s, BLOCK);
            if (n > 0) continue;
            if (n < 0) return std::strerror(errno);
            break;
        }
        same = dos::fcompare(s, o.file);
    }
    // A comparison that could not be made (below 0) is reported with the system's reason, apart
    // from one that found a difference (above 0).
    if (same < 0 || (sync && dos::fsync_data(s) != 0)) return std::strerror(errno);
    if (same != 0) return "another program changed it meanwhile";
    return "";
}

PutBack put_back(const KeptFile& f, const dos::OwnDir& folder, const dos::OwnFile& pack, dos::OwnFile& index) {
    PutBack r{PutBack::REFUSED, f.real, ""};
    if (f.restored) {  // by an undo that ended before it dropped the run
        r.what = PutBack::ALREADY;
        return r;
    }
    dos::Stream* s = dos::frewrite_host(f.real.c_str(), f.dev, f.ino);
    if (!s) {
        r.why = why_not_opened(errno);
        return r;
    }
    // Closes the file on every early return; the rewrite path takes the stream out of it to see
    // whether closing succeeded.
    std::unique_ptr<dos::Stream, int (*)(dos::Stream*)> file(s, dos::fclose);
    Original o;
    if (!load(o, f, folder, pack)) {
        r.what = PutBack::FAILED;
        r.why = "its original cannot be read from the journal";
        return r;
    }
    const int64_t size = dos::fstamp(s).size;
    // The hash is computed only when the size agrees, so a file of another size is not read
    // through here.
    const bool as_left = size == f.new_size && hash_of_file(s, uint64_t(size)) == f.new_hash;
    if (!as_left) {
        // For example, an original of 3,000,000 bytes: a file of that size and content is already
        // back, while one of 2,097,152 bytes goes on to the next test, which accepts it only if
        // the index says a rewrite was begun and those bytes match.
        if (size == f.old_size && starts_as(s, o, uint64_t(size))) {
            // Put back by an undo that ended before it said so.
            r.what = PutBack::ALREADY;
            if (!f.restored) note(index, "restored", f.n, false);
            return r;
        }
        // Begun by an undo that was cut short: the start of the original.
        if (!(f.restoring && size < f.old_size && starts_as(s, o, uint64_t(size)))) {
            r.why = f.new_hash == "-"          ? "the run's rewrite of it did not end"
                    : size != f.new_size ? "its size is not what the run left"
                                         : "its content is not what the run left";
            return r;
        }
    }
    // Either size is enough: a 10-byte original going back over a 2 MiB file is synced as well.
    const bool sync = f.old_size >= SYNC_FROM || f.new_size >= SYNC_FROM;
    r.what = PutBack::FAILED;
    // Must come before the file is emptied: without this line, a file cut short by a kill would be
    // refused by the next undo as changed.
    if (!note(index, "restoring", f.n, sync)) {
        r.why = std::string("the journal cannot be written: ") + std::strerror(errno);
        return r;
    }
    // Held until the stream is closed, so that a terminating signal does not leave the file half
    // written.
    dos::signals::hold();
    r.why = rewrite(s, o, sync);
    // release() keeps the guard from closing the stream a second time, and an earlier reason is
    // not overwritten by that of the close.
    if (dos::fclose(file.release()) != 0 && r.why.empty()) r.why = std::strerror(errno);
    dos::signals::release();
    if (!r.why.empty()) {
        r.why = "Write failed: " + r.why + "; its original stays in the journal";
        return r;
    }
    note(index, "restored", f.n, sync);
    r.what = PutBack::RESTORED;
    return r;
}

}  // namespace

bool kept_runs(std::vector<KeptRun>& found, std::string& why) {
    found.clear();
    dos::OwnDir state, runs;
    // No journal folder yet is a good answer with an empty list; any other error is a failure.
    if (!open_runs_folder(state, runs, false, why)) return errno == ENOENT;
    for (const std::string& name : run_names(runs)) {
        KeptRun run;
        run.name = name;
        dos::OwnDir folder;
        dos::OwnFile index;
        // A run whose index cannot be opened is still listed, with an empty index.
        if (folder.open_sub(runs, name, false) == 0 && index.open(folder, "index", true) == 0) {
            run.in_use = index.lock() != 0;
            run.index = read_index(index.content(INDEX_MAX));
        }
        found.push_back(std::move(run));
    }
    return true;
}

UndoEnd undo_run(const std::string& name, const std::function<void(const PutBack&)>& tell) {
    UndoEnd end;
    dos::OwnDir state, runs;
    std::string why;
    if (!open_runs_folder(state, runs, false, why)) {
        end.problem = errno == ENOENT ? "the undo journal holds no run" : why;
        return end;
    }
    const std::vector<std::string> names = run_names(runs);
    if (names.empty()) {
        end.problem = "the undo journal holds no run";
        return end;
    }
    end.run = name.empty() ? names.back() : name;
    if (std::find(names.begin(), names.end(), end.run) == names.end()) {
        end.problem = "no run " + end.run + " in the undo journal";
        return end;
    }
    dos::OwnDir folder;
    dos::OwnFile index, pack;
    if (folder.open_sub(runs, end.run, false) != 0 || index.open(folder, "index", true) != 0 ||
        pack.open(folder, "pack", false) != 0) {
        end.problem = "run " + end.run + ": " + std::strerror(errno);
        return end;
    }
    // Locked before it is read, since a run still going on adds lines to its index.
    if (index.lock() != 0) {
        end.problem = "run " + end.run + " is in use by another DALK";
        return end;
    }
    const RunIndex run = read_index(index.content(INDEX_MAX));
    if (!run.begun) {
        end.problem = "run " + end.run + ": its index cannot be read";
        return end;
    }
    std::set<std::pair<uint64_t, uint64_t>> done;
    for (const KeptFile& f : run.files) {
        // A stop is looked for only between files; the one in hand is finished first.
        if (dos::signals::stop_requested()) {
            end.stopped = true;
            break;
        }
        if (!done.insert({f.dev, f.ino}).second) continue;  // another name of a file put back
        const PutBack r = put_back(f, folder, pack, index);
        // The conditional picks one of four counters of the same type, so the increment acts on
        // the counter itself. The last branch takes FAILED, as put_back does not return UNCOVERED.
        ++(r.what == PutBack::RESTORED  ? end.restored
           : r.what == PutBack::ALREADY ? end.already
           : r.what == PutBack::REFUSED ? end.refused
                                        : end.failed);
        tell(r);
    }
    if (!end.stopped)
        for (const Uncovered& u : run.uncovered) {
            ++end.uncovered;
            tell({PutBack::UNCOVERED, u.real, u.why});
        }
    // Uncovered files do not keep the run: 5 restored, 1 already back and 2 uncovered drop it,
    // while a single refused or failed file leaves it for another undo.
    if (!end.stopped && end.refused == 0 && end.failed == 0) {
        // The run's files and folder are let go before the folder is removed.
        index.close();
        pack.close();
        folder.close();
        end.dropped = drop_run(runs, end.run);
    }
    return end;
}

}  // namespace dalk
