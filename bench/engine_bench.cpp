// Generates a deterministic tree of text files, runs a whole Search,
// Simulate and Replace run of the engine on it headless (no terminal, no
// keys), and the same work with grep -c and sed -i, single-threaded each.
// Prints the time ratios (ours / theirs) and the peak memory.
//
// Each time is the best of three runs, ours and theirs in turn (the
// machine may be shared).
//
// Usage: build/bench/engine_bench [megabytes, default 200] [search]
// With "search" only the engine's Search and grep -c run, best of five
// (for profiling); DALK_BENCH_REPLACE set adds one Replace run.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/patterns.h"
#include "engine/walk.h"
#include "kit/keyboard.h"
#include "kit/text_ops.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"
#include "measure.h"
#include "tree_gen.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* LITERAL = "checksum";
constexpr const char* NEW_TEXT = "CHECKSUM_V2";

struct NoKeys : kit::KeySource {
    bool key_ready() override { return false; }
    kit::KeyCode read_key() override { return 0; }
    void discard_typed_ahead() override {}
};

bool ignore_message(const char*, const char*, int) { return false; }
void fail_exit(int code) {
    std::fprintf(stderr, "the run ended through the exit (%d): %s\n", code, dalk::MSG);
    std::exit(2);
}

// One run of the engine as the main loop makes it, with the audit trail.
double run_engine(const char* path, int16_t action, const char* cse) {
    dalk::reset_run_state();
    std::strcpy(dalk::PATH, path);
    std::strcpy(dalk::SUBS, "Y");
    std::snprintf(dalk::F_SPEC[0], sizeof dalk::F_SPEC[0], "%-12s", "*.TXT");
    std::snprintf(dalk::F_SPEC[1], sizeof dalk::F_SPEC[1], "%-12s", "*.C");
    std::snprintf(dalk::F_SPEC[2], sizeof dalk::F_SPEC[2], "%-12s", "");
    dalk::compile_specs();
    for (auto& spec : dalk::F_SPEC) kit::STRTRIM(spec);
    std::strcpy(dalk::S_FROM, LITERAL);
    std::strcpy(dalk::S_TO, NEW_TEXT);
    dalk::F_LEN = static_cast<int16_t>(std::strlen(LITERAL));
    dalk::T_LEN = static_cast<int16_t>(std::strlen(NEW_TEXT));
    dalk::SR = action;
    std::strcpy(dalk::CSE, cse);
    std::strcpy(dalk::AUDIT, "DALK.LOG");
    auto start = std::chrono::steady_clock::now();
    dalk::run_with_audit();
    return bench::seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    char tmpl[] = "/tmp/dalk-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl;
    fs::current_path(work);

    bench::Tree tree;
    bench::generate("TREE", megabytes, LITERAL, tree);
    std::printf("tree: %zu files, %zu lines, %.1f MB; %ld cores (all runs single-threaded)\n", tree.files,
                tree.lines, tree.bytes / 1048576.0, sysconf(_SC_NPROCESSORS_ONLN));
    kit::reset_kit();
    kit::set_display(nullptr);
    NoKeys keys;
    kit::set_key_source(&keys);
    dalk::install_notice_hooks({ignore_message, fail_exit});
    kit::WOPEN(4, 0, 23, 79, 5, 31, 31);

    const std::string grep = "LC_ALL=C grep -r -c --include='*.TXT' --include='*.C' ";
    // Both sides start with the files cached. (Output to a file, not to
    // /dev/null, where grep stops at the first match of each file.)
    bench::run_shell(grep + LITERAL + " TREE > grep.out");
    const bool profiling = argc > 2 && std::strcmp(argv[2], "search") == 0;
    const int rounds = profiling ? 5 : 3;
    // Ours and theirs in turn, each round; the best time of each.
    struct Pair {
        double ours = 1e9, theirs = 1e9;
    };
    auto in_turn = [rounds](auto&& ours, auto&& theirs) {
        Pair best;
        for (int i = 0; i < rounds; ++i) {
            best.ours = std::min(best.ours, ours());
            best.theirs = std::min(best.theirs, theirs());
        }
        return best;
    };
    auto grep_run = [&](const char* options) {
        return [&grep, options] { return bench::run_shell(grep + options + LITERAL + " TREE > grep.out"); };
    };

    long ours_changed = 0, ours_changed_i = 0, replaced = 0;
    Pair search = in_turn(
        [&] {
            double t = run_engine("TREE", dalk::SR_SEARCH, "Y");
            ours_changed = dalk::TOT_CHG;
            return t;
        },
        grep_run(""));
    long grep_lines = bench::grep_total("grep.out");
    if (profiling) {
        bench::report(34, "Search (case significant)", search.ours, search.theirs, "grep -c");
        if (std::getenv("DALK_BENCH_REPLACE")) std::printf("replace %.3f s\n", run_engine("TREE", dalk::SR_REPLACE, "Y"));
        fs::current_path("/");
        fs::remove_all(work);
        return 0;
    }
    Pair simulate = in_turn([] { return run_engine("TREE", dalk::SR_SIMULATE, "Y"); }, grep_run(""));
    Pair search_i = in_turn(
        [&] {
            double t = run_engine("TREE", dalk::SR_SEARCH, "N");
            ours_changed_i = dalk::TOT_CHG;
            return t;
        },
        grep_run("-i "));
    long grep_lines_i = bench::grep_total("grep.out");
    // Each Replace on a fresh copy of the tree.
    Pair replace = in_turn(
        [&] {
            std::system("rm -rf OURS && cp -r TREE OURS");
            double t = run_engine("OURS", dalk::SR_REPLACE, "Y");
            replaced = dalk::TOT_CHG;
            return t;
        },
        [] {
            std::system("rm -rf SEDS && cp -r TREE SEDS");
            return bench::run_shell(std::string("LC_ALL=C find SEDS -type f -exec sed -i 's/") + LITERAL + "/" +
                             NEW_TEXT + "/g' {} +");
        });
    bench::run_shell(grep + LITERAL + " OURS > grep.out");
    long left = bench::grep_total("grep.out");

    bench::report(34, "Search (case significant)", search.ours, search.theirs, "grep -c");
    bench::report(34, "Simulate", simulate.ours, simulate.theirs, "grep -c");
    bench::report(34, "Search (case not significant)", search_i.ours, search_i.theirs, "grep -ci");
    bench::report(34, "Replace", replace.ours, replace.theirs, "sed -i");
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory (max RSS): %.1f MB\n", usage.ru_maxrss / 1024.0);
    std::printf("records changed: ours %ld / %ld (case not significant) / %ld replaced; grep lines %ld / %ld; "
                "left after Replace %ld\n",
                ours_changed, ours_changed_i, replaced, grep_lines, grep_lines_i, left);

    fs::current_path("/");
    fs::remove_all(work);
    bool agree = ours_changed == grep_lines && ours_changed_i == grep_lines_i && replaced == grep_lines && left == 0;
    if (!agree) std::printf("the counts disagree\n");
    return agree ? 0 : 1;
}
