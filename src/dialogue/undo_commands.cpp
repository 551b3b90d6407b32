/*
 * Undoes a journalled run or lists the runs kept, turning what the undo engine returns into lines
 * of text and an exit code. undo_command reports each file through a callback while undo_run
 * works, then sums up from the totals it returns. list_runs loads all runs first and prints a
 * heading, then one line a run. Paths and searched texts go through shown before they are printed,
 * so that each report keeps to its line.
 */
#include "dialogue/undo_commands.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "dos/process_signals.h"
#include "engine/undo_journal.h"
#include "engine/undo_restore.h"
#include "shared/notice.h"

namespace dalk {

namespace {
// A name as the terminal should show it: control bytes and backslashes as
// C escapes, so that no byte of a name acts on the terminal or breaks a
// line.
std::string shown(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable. The backslash is
        // escaped as well, so that a real "\033" in a name cannot be taken for an escaped control
        // byte.
        if (c >= 0x20 && c != 0x7F && c != '\\') {
            out += char(c);
        } else {
            // The longest escape is a backslash and three octal digits, 5 bytes with the NUL; c
            // must be unsigned for %03o to stay within three digits.
            char esc[6];
            std::snprintf(esc, sizeof esc, c == '\\' ? "\\\\" : "\\%03o", c);
            out += esc;
        }
    }
    return out;
}

std::string plural(long n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}
}  // namespace

int undo_command(const std::string& name) {
    // Comes before undo_run, so that a signal during the undo is noted and can be asked for at the
    // end.
    dos::signals::stop_on_interrupt();
    const UndoEnd end = undo_run(name, [](const PutBack& r) {
        const std::string path = shown(r.real);
        switch (r.what) {
        case PutBack::RESTORED: std::printf("Restored: %s\n", path.c_str()); break;
        case PutBack::ALREADY: std::printf("Already as before the run: %s\n", path.c_str()); break;
        case PutBack::REFUSED:
            print_message_line(("Not restored, " + r.why).c_str(), path.c_str());
            break;
        case PutBack::FAILED: print_message_line(r.why.c_str(), path.c_str()); break;
        case PutBack::UNCOVERED:
            print_message_line(("Not covered by the undo (" + shown(r.why) + ")").c_str(), path.c_str());
            break;
        }
        // Standard output may be buffered when it goes to a file or pipe while standard error is
        // not; flushing after each file keeps the two in order.
        std::fflush(stdout);
    });
    if (!end.problem.empty()) {
        print_message_line(("Nothing undone: " + end.problem).c_str());
        return 2;
    }
    // Files already as before count as restored: 2 restored and 1 already so give "3 files
    // restored".
    std::string said = "Run " + end.run + ": " + plural(end.restored + end.already, "file") + " restored";
    if (end.refused) said += ", " + std::to_string(end.refused) + " refused";
    if (end.failed) said += ", " + std::to_string(end.failed) + " failed";
    if (end.uncovered) said += ", " + std::to_string(end.uncovered) + " not covered";
    if (end.stopped) said += "; stopped";
    said += end.dropped ? "; the run is dropped from the undo journal" : "; the run stays in the undo journal";
    std::printf("%s\n", said.c_str());
    // Asked after the summary, so a stopped undo still says how far it came, and before the plain
    // codes, so the signal wins: SIGINT (2) gives 130.
    if (const int sig = dos::signals::stop_requested()) return 128 + sig;
    return end.refused || end.failed || end.uncovered ? 1 : 0;
}

int list_runs() {
    std::string where, why;
    std::vector<KeptRun> runs;
    if (!kept_runs(runs, why)) {
        print_message_line(("The undo journal cannot be read: " + shown(why)).c_str());
        return 1;
    }
    journal_path(where);
    int64_t total = 0;
    for (const KeptRun& run : runs) total += run.index.kept_bytes();
    std::printf("Undo journal %s: %s, %s of originals\n", shown(where).c_str(), plural(long(runs.size()), "run").c_str(),
                size_text(total).c_str());
    for (const KeptRun& run : runs) {
        const RunIndex& ix = run.index;
        // The "?" stays when the index has no start or the time cannot be converted.
        char when[32] = "?";
        const std::time_t t = std::time_t(ix.when);
        std::tm local{};
        if (ix.begun && localtime_r(&t, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        long restored = 0;
        for (const KeptFile& f : ix.files) restored += f.restored ? 1 : 0;
        // The search and replacement texts may hold control bytes too, hence shown; the angle
        // brackets make blanks at their ends visible.
        std::string line = run.name + "  " + when + "  " + plural(long(ix.files.size()), "file") + ", " +
                           size_text(ix.kept_bytes()) + "  in " + shown(ix.start_real) + ": <" + shown(ix.search) +
                           "> by <" + shown(ix.replacement) + ">";
        if (!ix.uncovered.empty()) line += "; " + std::to_string(ix.uncovered.size()) + " not covered";
        if (restored) line += "; " + std::to_string(restored) + " put back";
        if (run.in_use) line += "; in use";
        if (!ix.begun) line += "; its index cannot be read";
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

}  // namespace dalk
