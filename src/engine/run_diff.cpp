#include "engine/run_diff.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

namespace {

std::string wanted;          // the file asked for
dos::Stream* out = nullptr;  // the diff of the run going on
bool failed = false;         // a write to it failed
// The hunks of each file with further names, by device and inode, with
// the path they were written under, to be repeated under the others.
std::map<std::pair<uint64_t, uint64_t>, std::pair<std::string, std::string>> repeated;
constexpr size_t REPEAT_MAX = size_t(64) << 20;
std::string* capture = nullptr;  // where the hunks being written are copied too

constexpr int CONTEXT = 3;

void write(const char* bytes, size_t n) {
    if (n && dos::fwrite_text(bytes, n, out) != 0) failed = true;
    if (capture) {
        if (capture->size() + n > REPEAT_MAX) capture = nullptr;
        else capture->append(bytes, n);
    }
}
void write(const std::string& text) { write(text.data(), text.size()); }

// A path as patch and git read it: as it is when it holds only printable
// characters other than the blank, the quote and the backslash; else as a
// C string, with octal escapes for the bytes that have no letter.
std::string quoted(const std::string& prefix, const std::string& path) {
    const std::string whole = prefix + path;
    if (std::all_of(whole.begin(), whole.end(), [](char c) {
            const unsigned char u = static_cast<unsigned char>(c);
            return u > 0x20 && u < 0x7F && c != '"' && c != '\\';
        }))
        return whole;
    std::string q = "\"";
    for (unsigned char c : whole) {
        const char* letter = nullptr;
        switch (c) {
        case '"': letter = "\\\""; break;
        case '\\': letter = "\\\\"; break;
        case '\a': letter = "\\a"; break;
        case '\b': letter = "\\b"; break;
        case '\t': letter = "\\t"; break;
        case '\n': letter = "\\n"; break;
        case '\v': letter = "\\v"; break;
        case '\f': letter = "\\f"; break;
        case '\r': letter = "\\r"; break;
        default: break;
        }
        if (letter) {
            q += letter;
        } else if (c < 0x20 || c >= 0x7F) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            q += octal;
        } else {
            q += char(c);
        }
    }
    return q + "\"";
}

// The lines of one side, in order, each as its start and its length (its
// LF included when it has one). A side in a file is read through a window
// that holds any line shorter than it whole.
class Lines {
public:
    Lines(const Content& c, uint64_t from) : c_(c), next_(from) {}

    bool next(uint64_t& start, uint64_t& length) {
        if (next_ >= c_.size) return false;
        start = next_;
        if (c_.bytes) {
            const char* p = c_.bytes + next_;
            const void* lf = std::memchr(p, '\n', size_t(c_.size - next_));
            next_ = lf ? uint64_t(static_cast<const char*>(lf) - c_.bytes) + 1 : c_.size;
        } else {
            uint64_t scan = next_;
            bool from_start = false;
            for (;;) {
                if (scan < at_ || scan >= at_ + len_) {
                    if (!fill(from_start ? scan : start)) {
                        next_ = c_.size;
                        break;
                    }
                    from_start = true;
                }
                const char* p = window_.get() + (scan - at_);
                const void* lf = std::memchr(p, '\n', size_t(at_ + len_ - scan));
                if (lf) {
                    next_ = at_ + uint64_t(static_cast<const char*>(lf) - window_.get()) + 1;
                    break;
                }
                scan = at_ + len_;
                if (scan >= c_.size) {
                    next_ = c_.size;
                    break;
                }
            }
        }
        length = next_ - start;
        return true;
    }

    // The bytes [at, at + n), where they lie whole in memory; else null.
    const char* view(uint64_t at, uint64_t n) const {
        if (c_.bytes) return c_.bytes + at;
        return at >= at_ && at + n <= at_ + len_ ? window_.get() + (at - at_) : nullptr;
    }
    long read(char* buf, size_t n, uint64_t at) const {
        return dos::fpread(c_.file, buf, n, long(at));
    }
    bool read_failed() const { return read_failed_; }

private:
    static constexpr size_t WINDOW = size_t(256) << 10;
    bool fill(uint64_t from) {
        if (!window_) window_ = std::make_unique_for_overwrite<char[]>(WINDOW);
        const long got = read(window_.get(), size_t(std::min<uint64_t>(WINDOW, c_.size - from)), from);
        at_ = from;
        len_ = got > 0 ? size_t(got) : 0;
        if (got <= 0) read_failed_ = true;
        return got > 0;
    }
    const Content& c_;
    uint64_t next_;
    std::unique_ptr<char[]> window_;
    uint64_t at_ = 0;
    size_t len_ = 0;
    bool read_failed_ = false;
};

// Two lines of n bytes each, compared; a line longer than the window a
// block at a time.
bool same_bytes(const Lines& a, uint64_t a_at, const Lines& b, uint64_t b_at, uint64_t n) {
    const char* pa = a.view(a_at, n);
    const char* pb = b.view(b_at, n);
    if (pa && pb) return std::memcmp(pa, pb, size_t(n)) == 0;
    static char block_a[1 << 16], block_b[1 << 16];
    for (uint64_t done = 0; done < n;) {
        const size_t k = size_t(std::min<uint64_t>(sizeof block_a, n - done));
        if (a.read(block_a, k, a_at + done) != long(k) || b.read(block_b, k, b_at + done) != long(k)) return false;
        if (std::memcmp(block_a, block_b, k) != 0) return false;
        done += k;
    }
    return true;
}

// A line with its mark, and the note patch needs after a last line without
// its LF.
void write_line(char mark, const Lines& side, uint64_t at, uint64_t n) {
    write(&mark, 1);
    bool ends = false;
    if (const char* p = side.view(at, n)) {
        write(p, size_t(n));
        ends = n && p[n - 1] == '\n';
    } else {
        static char block[1 << 16];
        for (uint64_t done = 0; done < n;) {
            const size_t k = size_t(std::min<uint64_t>(sizeof block, n - done));
            if (side.read(block, k, at + done) != long(k)) {
                failed = true;
                return;
            }
            write(block, k);
            done += k;
            ends = block[k - 1] == '\n';
        }
    }
    if (!ends) write("\n\\ No newline at end of file\n");
}

struct Hunk {
    uint64_t first, end;          // the line pairs it covers, [first, end)
    uint64_t before_at, after_at;  // where its first line of each side begins
};

// What happens to line pair i: the same on both sides, changed, only in the
// old content (removed) or only in the new one (added).
enum class Pair { SAME, CHANGED, REMOVED, ADDED, NONE };

struct Step {
    Pair kind;
    uint64_t a_at, a_len, b_at, b_len;
};

Step step(Lines& a, Lines& b, uint64_t a_end, uint64_t b_end) {
    Step s{Pair::NONE, a_end, 0, b_end, 0};
    const bool in_a = a.next(s.a_at, s.a_len), in_b = b.next(s.b_at, s.b_len);
    if (!in_a) s.a_at = a_end;
    if (!in_b) s.b_at = b_end;
    if (in_a && in_b)
        s.kind = s.a_len == s.b_len && same_bytes(a, s.a_at, b, s.b_at, s.a_len) ? Pair::SAME : Pair::CHANGED;
    else if (in_a) s.kind = Pair::REMOVED;
    else if (in_b) s.kind = Pair::ADDED;
    return s;
}

// The hunks of a file: each change with up to three lines of context on
// either side, hunks closer than that joined.
std::vector<Hunk> find_hunks(const Content& before, const Content& after, uint64_t& pairs, uint64_t& lines_a,
                             uint64_t& lines_b, bool& unread) {
    Lines a(before, 0), b(after, 0);
    std::vector<Hunk> hunks;
    // Where each of the last lines began, for the context before a change.
    uint64_t recent_a[CONTEXT + 1] = {}, recent_b[CONTEXT + 1] = {};
    bool open = false;
    uint64_t last_change = 0, i = 0;
    lines_a = lines_b = 0;
    for (;; ++i) {
        const Step s = step(a, b, before.size, after.size);
        if (s.kind == Pair::NONE) break;
        recent_a[i % (CONTEXT + 1)] = s.a_at;
        recent_b[i % (CONTEXT + 1)] = s.b_at;
        if (s.kind != Pair::ADDED) ++lines_a;
        if (s.kind != Pair::REMOVED) ++lines_b;
        if (s.kind == Pair::SAME) {
            if (open && i - last_change > 2 * CONTEXT) {
                hunks.back().end = last_change + 1 + CONTEXT;
                open = false;
            }
            continue;
        }
        if (!open) {
            uint64_t first = i >= CONTEXT ? i - CONTEXT : 0;
            if (!hunks.empty()) first = std::max(first, hunks.back().end);
            hunks.push_back({first, 0, recent_a[first % (CONTEXT + 1)], recent_b[first % (CONTEXT + 1)]});
            open = true;
        }
        last_change = i;
    }
    if (open) hunks.back().end = std::min(last_change + 1 + CONTEXT, i);
    pairs = i;
    unread = a.read_failed() || b.read_failed();
    return hunks;
}

std::string range(uint64_t first, uint64_t count) {
    // A range of no lines names the line before it.
    std::string text = std::to_string(count ? first + 1 : first);
    if (count != 1) text += "," + std::to_string(count);
    return text;
}

void write_hunks(const Content& before, const Content& after, const std::vector<Hunk>& hunks, uint64_t lines_a,
                 uint64_t lines_b) {
    for (const Hunk& h : hunks) {
        const uint64_t count_a = std::min(h.end, lines_a) - std::min(h.first, lines_a);
        const uint64_t count_b = std::min(h.end, lines_b) - std::min(h.first, lines_b);
        write("@@ -" + range(std::min(h.first, lines_a), count_a) + " +" + range(std::min(h.first, lines_b), count_b) +
              " @@\n");
        Lines a(before, h.before_at), b(after, h.after_at);
        for (uint64_t i = h.first; i < h.end; ++i) {
            const Step s = step(a, b, before.size, after.size);
            switch (s.kind) {
            case Pair::SAME: write_line(' ', a, s.a_at, s.a_len); break;
            case Pair::CHANGED:
                write_line('-', a, s.a_at, s.a_len);
                write_line('+', b, s.b_at, s.b_len);
                break;
            case Pair::REMOVED: write_line('-', a, s.a_at, s.a_len); break;
            case Pair::ADDED: write_line('+', b, s.b_at, s.b_len); break;
            case Pair::NONE: break;
            }
        }
    }
}

void write_names(const std::string& path) {
    write("--- " + quoted("a/", path) + "\n+++ " + quoted("b/", path) + "\n");
}

// A comment holds one line whatever the path holds.
void write_comment(const std::string& text, const std::string& path) {
    write("# " + text + ": " + quoted("", path) + "\n");
}

}  // namespace

void set_diff_file(const std::string& path) { wanted = path; }
const std::string& diff_file() { return wanted; }

void begin_diff() {
    if (out) dos::fclose(out);
    out = nullptr;
    failed = false;
    repeated.clear();
    if (wanted.empty() || (SR != SR_REPLACE && SR != SR_SIMULATE)) return;
    out = dos::fcreate_host(wanted.c_str());
    if (!out) {
        error(compose_msg("Unable to create diff:", wanted.c_str()));
        failed = true;
        return;
    }
    std::string head = std::string("# DALK ") + (SR == SR_REPLACE ? "Replace" : "Simulate") + " of <" +
                       std::string(S_FROM, size_t(F_LEN)) + "> by <" + std::string(S_TO, size_t(T_LEN)) + "> in " +
                       (PATH[0] ? PATH : "the current directory") + "\n";
    write(head);
}

bool diffing() { return out != nullptr; }

void diff_file_section(const Content& before, const Content& after, const std::string& path, bool several_names,
                       uint64_t dev, uint64_t ino) {
    if (!out) return;
    uint64_t pairs, lines_a, lines_b;
    bool unread;
    const std::vector<Hunk> hunks = find_hunks(before, after, pairs, lines_a, lines_b, unread);
    if (unread) {
        write_comment("Cannot be read for the diff", path);
        failed = true;
        return;
    }
    if (hunks.empty()) return;  // the same bytes
    write_names(path);
    std::string hunk_text;
    capture = several_names ? &hunk_text : nullptr;
    write_hunks(before, after, hunks, lines_a, lines_b);
    if (capture) repeated[{dev, ino}] = {path, std::move(hunk_text)};
    capture = nullptr;
}

void diff_other_name(const std::string& path, uint64_t dev, uint64_t ino) {
    if (!out) return;
    auto it = repeated.find({dev, ino});
    if (it == repeated.end()) {
        write_comment("Another name of a file changed earlier (its section too large to repeat)", path);
        return;
    }
    write_comment("Another name of " + quoted("", it->second.first) + ", changed with it", path);
    write_names(path);
    write(it->second.second);
}

void diff_passed_over(const std::string& path, const char* why) {
    if (out) write_comment(std::string("Passed over (") + why + ")", path);
}

void finish_diff(const std::string& path) {
    if (!out) return;
    if (!path.empty()) write_comment("The rewrite of this file did not end; it may be cut short", path);
    dos::fclose(out);
    out = nullptr;
}

bool end_diff() {
    if (!out) return !failed;
    if (dos::fclose(out) != 0) failed = true;
    out = nullptr;
    repeated.clear();
    if (failed) error(compose_msg("Write failed: diff", wanted.c_str()));
    return !failed;
}

bool diff_failed() { return failed; }

bool is_diff_file(const dos::ffblk& entry) { return out && dos::same_file(out, &entry); }

}  // namespace dalk
