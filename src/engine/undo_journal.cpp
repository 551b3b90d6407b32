#include "engine/undo_journal.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <vector>

#include "engine/journal_index.h"
#include "engine/record.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

namespace {

UndoSettings settings;
std::string notes;  // for standard error when the program ends

// Originals this large have a file of their own, and are put on the disk
// before their file is emptied, as the copy-back puts such files there.
constexpr int64_t OWN_FROM = int64_t(1) << 20;

struct OlderRun {
    std::string name;
    int64_t bytes;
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
        if (j.runs.remove_sub(it->name) != 0) continue;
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
    for (const std::string& name : j.runs.names())
        if (is_run_name(name)) names.push_back(name);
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
    const bool ok = state.open_path(path, make) == 0 &&
                    (runs.open_sub(state, "undo", false) == 0 ||
                     (make && errno == ENOENT && runs.open_sub(state, "undo", true) == 0));
    if (!ok) why = path + ": " + reason(errno);
    return ok;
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

void keep_original(dos::Stream* file, const std::string& real, const std::string& start_real,
                   const std::string& new_hash, int64_t new_size, bool sync) {
    if (SR != SR_REPLACE || !settings.on) return;
    Journal& j = *journal;
    if (!j.tried) open_run(start_real);
    const std::string dos = trimmed(PATH_FILE);
    if (!j.index.held()) return not_covered(real, dos, "no undo journal: " + j.why);
    if (real.empty() || real[0] != '/') return not_covered(real, dos, "its real path is not known");
    if (new_hash.empty()) return not_covered(real, dos, "its new content cannot be read");
    const int64_t old_size = READ_STAMP.size;
    while (j.older_bytes + j.bytes + old_size > settings.budget && drop_oldest(budget_text().c_str())) {
    }
    if (j.older_bytes + j.bytes + old_size > settings.budget) return not_covered(real, dos, "over the undo budget");
    const bool own = old_size >= OWN_FROM, durable = sync || own;
    const long n = j.files + 1;
    std::string kept = "own";
    if (own) {
        dos::OwnFile copy;
        const std::string name = own_copy_name(n);
        if (copy.create(j.folder, name) != 0 || copy.append_copy(file, uint64_t(old_size)) != 0 ||
            (durable && copy.sync_data() != 0)) {
            const int why = errno;
            copy.close();
            j.folder.remove(name);
            return not_covered(real, dos, reason(why));
        }
    } else {
        const int64_t at = j.pack.size();
        if (at < 0 || j.pack.append_copy(file, uint64_t(old_size)) != 0 || (durable && j.pack.sync_data() != 0))
            return not_covered(real, dos, reason(errno));
        kept = "pack:" + std::to_string(at);
    }
    const std::string line =
        index_line({"file", std::to_string(n), std::to_string(READ_STAMP.dev), std::to_string(READ_STAMP.ino),
                    std::to_string(new_size), new_hash, std::to_string(old_size), kept, index_text(real),
                    index_text(dos)});
    if (j.index.append(line.data(), line.size()) != 0 || (durable && (j.index.sync_data() != 0 || !names_on_disk())))
        return not_covered(real, dos, reason(errno));
    j.files = n;
    j.bytes += old_size;
}

void end_undo_run() {
    Journal& j = *journal;
    if (j.uncovered.size() == 1) {
        error(compose_msg("Undo does not cover:", j.uncovered[0].c_str()));
    } else if (j.uncovered.size() > 1) {
        std::snprintf(MSG, sizeof MSG, "Undo does not cover %zu files, the first: %s", j.uncovered.size(),
                      j.uncovered[0].c_str());
        error(MSG);
    }
    j.index.close();
    j.pack.close();
    j.folder.close();
    j.runs.close();
    j.uncovered.clear();
}

bool is_journal_folder(const dos::ffblk& entry) {
    return journal->located && entry.ff_dev == journal->dev && entry.ff_ino == journal->ino;
}

void print_undo_notes(std::FILE* to) {
    if (!notes.empty()) std::fputs(notes.c_str(), to);
}

}  // namespace dalk
