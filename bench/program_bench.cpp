// The whole program measured as a user runs it: build/dalk in a real
// pseudo-terminal (read back through libvterm), the form filled in by
// keystrokes, a Search run and a Replace run over the generated tree, each
// timed from the key that completes the form until "Operation completed"
// shows; next to grep -c and sed -i doing the same work on the same files.
// Prints the time ratios (ours / theirs) and the machine's core count.
//
// The program runs with its audit trail, in detail, as the form offers it.
// Each time is the best of three runs, ours and theirs in turn (the machine
// may be shared); every Replace run, ours and sed's, works on a fresh copy
// of the tree.
//
// Usage: program_bench [megabytes, default 200]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "measure.h"
#include "tree_gen.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* LITERAL = "checksum";
constexpr const char* NEW_TEXT = "CHECKSUM_V2";
constexpr int RUN_TIMEOUT_MS = 30 * 60 * 1000;

// The number that the panel shows after the label; -1 when it is not there.
long panel_count(const pty::VtScreen& screen, const std::string& label) {
    for (int row = 0; row < screen.rows(); ++row) {
        std::string text = screen.row_text(row);
        size_t at = text.find(label);
        if (at != std::string::npos) return std::atol(text.c_str() + at + label.size());
    }
    return -1;
}

struct Run {
    double seconds = -1;
    long changed = -1;  // the panel's total of records changed
};

// One run of the program in the work directory: the form filled in, the
// clock from the completing key until "Operation completed", then the box
// answered and the program left with ESC.
Run run_program(const std::string& work, const std::string& path, pty::Entries::Action action) {
    pty::Options options;
    options.cwd = work;
    pty::Program p(options);
    Run run;
    if (!p.wait_for_text("[ESC]=Exit")) return run;
    pty::Entries e;
    e.path = path;
    e.specs = {"*.TXT", "*.C"};
    e.search = LITERAL;
    e.action = action;
    e.replacement = NEW_TEXT;
    if (!pty::fill_form(p, e)) return run;
    auto start = std::chrono::steady_clock::now();
    if (!p.wait_for_text("Operation completed", RUN_TIMEOUT_MS)) {
        std::fprintf(stderr, "the run did not end:\n%s\n", p.screen().text().c_str());
        return run;
    }
    run.seconds = bench::seconds_since(start);
    run.changed = panel_count(p.screen(), "Total Records Changed:");
    p.send_key("Enter");
    p.wait_until([&] { return !p.screen().contains("Operation completed"); });
    p.send_key("ESC");
    p.wait_exit();
    return run;
}

// The best of three runs of each, taken in turn: ours, theirs.
void best_of_three(const std::function<double()>& ours, double& ours_best, const std::function<double()>& theirs,
                   double& theirs_best) {
    ours_best = theirs_best = 1e9;
    for (int i = 0; i < 3; ++i) {
        ours_best = std::min(ours_best, ours());
        theirs_best = std::min(theirs_best, theirs());
    }
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    char tmpl[] = "/tmp/dalk-program-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string work = tmpl;
    fs::current_path(work);

    bench::Tree tree;
    bench::generate("TREE", megabytes, LITERAL, tree);
    std::printf("tree: %zu files, %zu lines, %.1f MB; %ld cores (nproc); the program and the tools "
                "single-threaded\n",
                tree.files, tree.lines, tree.bytes / 1048576.0, sysconf(_SC_NPROCESSORS_ONLN));

    const std::string grep = "LC_ALL=C grep -r -c --include='*.TXT' --include='*.C' ";
    // Both sides start with the files cached. (Output to a file, not to
    // /dev/null, where grep stops at the first match of each file.)
    bench::run_shell(grep + LITERAL + " TREE > grep.out");

    long searched_changed = -1;
    double search, grep_c;
    best_of_three(
        [&] {
            fs::remove("DALK.LOG");
            Run r = run_program(work, "TREE", pty::Entries::SEARCH);
            searched_changed = r.changed;
            return r.seconds;
        },
        search, [&] { return bench::run_shell(grep + LITERAL + " TREE > grep.out"); }, grep_c);
    long grep_lines = bench::grep_total("grep.out");

    long replaced = -1;
    double replace, sed;
    best_of_three(
        [&] {
            fs::remove("DALK.LOG");
            bench::run_shell("rm -rf OURS && cp -r TREE OURS");
            Run r = run_program(work, "OURS", pty::Entries::REPLACE);
            replaced = r.changed;
            return r.seconds;
        },
        replace,
        [&] {
            bench::run_shell("rm -rf SEDS && cp -r TREE SEDS");
            return bench::run_shell(std::string("LC_ALL=C find SEDS -type f -exec sed -i 's/") + LITERAL + "/" +
                             NEW_TEXT + "/g' {} +");
        },
        sed);
    bench::run_shell(grep + LITERAL + " OURS > grep.out || true");  // none found: status 1
    long left = bench::grep_total("grep.out");

    bench::report(10, "Search", search, grep_c, "grep -c");
    bench::report(10, "Replace", replace, sed, "sed -i");
    std::printf("records changed: ours %ld (Search) / %ld (Replace); grep lines %ld; left after Replace %ld\n",
                searched_changed, replaced, grep_lines, left);

    fs::current_path("/");
    fs::remove_all(work);
    bool agree = search > 0 && replace > 0 && searched_changed == grep_lines && replaced == grep_lines && left == 0;
    if (!agree) std::printf("the runs or the counts disagree\n");
    return agree ? 0 : 1;
}
