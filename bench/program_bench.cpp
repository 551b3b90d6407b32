// The whole program measured as a user runs it: build/dalk in a real
// pseudo-terminal (read back through libvterm), the form filled in by
// keystrokes ("*.*", the audit trail in detail unless asked otherwise), a
// Search run and a Replace run over each shape of tree (shapes.h), each
// timed from the key that completes the form until "Operation completed"
// shows; next to grep -rcF, rg (when installed) and sed -i doing the same
// work on the same files. Replace is also timed without its undo journal
// (--no-undo), each run with the journal on an empty one (in a state
// folder beside the trees) and a budget that covers every file.
// Prints per shape the times, the ratios (ours / theirs), the time per file
// and the program's peak memory (its VmHWM when the run has ended), and the
// Search's peak above that of a Search over an empty directory per file
// (for WIDE, what the directory's table and its reading ahead cost a name).
//
// Each time is the best of three runs, ours and theirs in turn (the machine
// may be shared); every Replace run, ours and the tools', works on a fresh
// copy of the tree. DALK runs with its default threads (the processors it
// may use, up to 8); beside it rg with its own default threads and with
// -j1, and for Replace, besides sed -i, grep -rlZF | xargs -0 sed -i and
// sd (each when installed), in a second table of ratios against the
// fastest. Pinned to two processors, every program included:
// taskset -c 0,1 build/bench/program_bench.
//
// Usage: program_bench [SHAPE...]   (default: every shape)
// DALK_BENCH_SCALE=0.1 scales every shape's file count or size (default 1).
// DALK_BENCH_AUDIT=DIR keeps each shape's audit trails there
// (SHAPE-search.log, SHAPE-replace.log) to compare them between builds.
// DALK_BENCH_PROGRAM=FILE runs that program instead of the built one (for
// instance a script that runs it under strace -c).
// DALK_BENCH_BEFORE=FILE makes every run with that program too (an older
// build), prints its ratios beside ours and compares the audit trails of
// the two byte for byte.
// DALK_BENCH_DIR=DIR makes the trees there (default /tmp).
// DALK_BENCH_SYNC=1 puts every fresh copy of a tree on the disk before a
// Replace rewrites it (sync, untimed), as a user's files are.
// DALK_BENCH_SUMMARY=1 runs DALK with the audit trail In Summary (the
// names of the files with an occurrence, as grep -c tells them) rather
// than In Detail (every changed record, as grep -n would print them).
// In Detail, grep -rnF writing every line it finds with its number (the
// work of the detail lines, which grep -c does not do) is timed too and
// given beside grep -rcF.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "measure.h"
#include "shapes.h"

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

// The peak resident memory of a running process, in KiB.
long peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

struct Run {
    double seconds = -1;
    long changed = -1;  // the panel's total of records changed
    long peak = -1;     // KiB
};

// One run of a program in the work directory: the form filled in, the
// clock from the completing key until "Operation completed", then the box
// answered and the program left with ESC.
Run run_program(const std::string& binary, const std::string& work, const std::string& path,
                pty::Entries::Action action, const std::vector<std::string>& args = {}) {
    pty::Options options;
    options.cwd = work;
    options.binary = binary;
    options.args = args;
    options.env = {"XDG_STATE_HOME=" + work + "/STATE"};
    pty::Program p(options);
    Run run;
    if (!p.wait_for_text("[ESC]=Exit")) return run;
    pty::Entries e;
    e.path = path;
    e.specs = {"*.*"};
    e.search = LITERAL;
    e.action = action;
    e.replacement = NEW_TEXT;
    e.in_summary = std::getenv("DALK_BENCH_SUMMARY") != nullptr;
    if (!pty::fill_form(p, e)) return run;
    auto start = std::chrono::steady_clock::now();
    if (!p.wait_for_text("Operation completed", RUN_TIMEOUT_MS)) {
        std::fprintf(stderr, "the run did not end:\n%s\n", p.screen().text().c_str());
        return run;
    }
    run.seconds = bench::seconds_since(start);
    run.changed = panel_count(p.screen(), "Total Records Changed:");
    run.peak = peak_kib(p.pid());
    p.send_key("Enter");
    p.wait_until([&] { return !p.screen().contains("Operation completed"); });
    p.send_key("ESC");
    p.wait_exit();
    return run;
}

struct Best {
    double seconds = 1e9;
    void take(double s) { seconds = std::min(seconds, s); }
};

// A program measured: the built one, or the one to compare it with.
struct Program {
    std::string binary;
    const char* label;  // in the audit trails' names: "" or "-before"
    Best search, replace, replace_no_undo;
    long peak = 0, search_peak = 0;
    long empty_peak = 0;  // of a Search over an empty directory
    long searched_changed = -1, replaced = -1;
};

struct Figures {
    std::string shape;
    size_t files = 0;
    double search = 0, grep = 0, grep_n = 0, rg = 0, replace = 0, replace_no_undo = 0, sed = 0, search_before = 0,
           replace_before = 0;
    double rg_threads = 0, xargs_sed = 0, sd = 0;
    long peak = 0, peak_before = 0;
};

std::string read_all(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The audit trail of the run just made, kept as the program's latest for
// this run of the shape; with DALK_BENCH_AUDIT also in that directory.
void keep_audit(const char* shape, const char* run, const Program& program) {
    const std::string name = std::string(shape) + "-" + run + program.label + ".log";
    std::error_code ec;
    fs::copy_file("DALK.LOG", name, fs::copy_options::overwrite_existing, ec);
    if (const char* dir = std::getenv("DALK_BENCH_AUDIT")) {
        fs::create_directories(dir);
        fs::copy_file("DALK.LOG", fs::path(dir) / name, fs::copy_options::overwrite_existing, ec);
    }
}

// Measures one shape in the work directory with each program; false when
// the runs, the counts or the programs' audit trails disagree.
bool measure(const bench::Shape& shape, double scale, const std::string& work, bool have_rg, bool have_sd,
             bool detail, std::vector<Program>& programs, Figures& f) {
    const std::string top = shape.name;
    bench::Built built = bench::build(shape, scale, LITERAL);
    f.shape = top;
    f.files = built.files;
    std::printf("%s: %s; %zu files, %.1f MB\n", top.c_str(), shape.what, built.files, built.bytes / 1048576.0);
    std::fflush(stdout);

    const std::string grep = std::string("LC_ALL=C grep -rcF ") + LITERAL + " ";
    const std::string grep_n = std::string("LC_ALL=C grep -rnF ") + LITERAL + " ";
    const std::string rg = std::string("rg -j1 -c -F --no-ignore ") + LITERAL + " ";
    const std::string rg_threads = std::string("rg -c -F --no-ignore ") + LITERAL + " ";
    // Output to a file, not to /dev/null, where grep stops at the first
    // match of each file. Both sides start with the files cached.
    bench::run_shell(grep + top + " > grep.out");

    bool ok = true;
    Best grep_t, grep_n_t, rg_t, rg_threads_t, sed, xargs_sed, sd;
    for (Program& p : programs) p = Program{p.binary, p.label, {}, {}, {}, 0, 0, p.empty_peak};
    for (int i = 0; i < 3; ++i) {
        for (Program& p : programs) {
            fs::remove("DALK.LOG");
            Run r = run_program(p.binary, work, top, pty::Entries::SEARCH);
            ok = ok && r.seconds > 0;
            p.search.take(r.seconds);
            p.searched_changed = r.changed;
            p.peak = std::max(p.peak, r.peak);
            p.search_peak = std::max(p.search_peak, r.peak);
            keep_audit(shape.name, "search", p);
        }
        grep_t.take(bench::run_shell(grep + top + " > grep.out"));
        if (detail) grep_n_t.take(bench::run_shell(grep_n + top + " > grep-n.out"));
        if (have_rg) rg_t.take(bench::run_shell(rg + top + " > rg.out"));
        if (have_rg) rg_threads_t.take(bench::run_shell(rg_threads + top + " > rg.out"));
    }
    long grep_lines = bench::grep_total("grep.out");

    // With DALK_BENCH_SYNC each fresh copy is on the disk before it is
    // rewritten, as a user's files are; else it is still being written out.
    const std::string settle = std::getenv("DALK_BENCH_SYNC") ? " && sync" : "";
    long left = 0;
    for (int i = 0; i < 3; ++i) {
        for (Program& p : programs) {
            // The built program also without its undo journal, whose cost
            // the ratio of the two tells. Each run with the journal begins
            // on an empty one.
            if (&p == &programs[0]) {
                bench::run_shell("rm -rf OURS && cp -a " + top + " OURS" + settle);
                fs::remove("DALK.LOG");
                Run r = run_program(p.binary, work, "OURS", pty::Entries::REPLACE, {"--no-undo"});
                ok = ok && r.seconds > 0;
                p.replace_no_undo.take(r.seconds);
            }
            fs::remove_all(fs::path(work) / "STATE");
            fs::remove("DALK.LOG");
            bench::run_shell("rm -rf OURS && cp -a " + top + " OURS" + settle);
            // A budget that covers every shape (HUGE's originals pass the
            // default 2 GiB), so that the journal's whole cost is measured;
            // the program before takes it too, or its run over HUGE ends
            // in the box of files the undo does not cover, which waits.
            Run r = run_program(p.binary, work, "OURS", pty::Entries::REPLACE, {"--undo-budget=1T"});
            ok = ok && r.seconds > 0;
            p.replace.take(r.seconds);
            p.replaced = r.changed;
            p.peak = std::max(p.peak, r.peak);
            keep_audit(shape.name, "replace", p);
            bench::run_shell(grep + "OURS > grep.out || true");  // none found: status 1
            left = std::max(left, bench::grep_total("grep.out"));
        }
        bench::run_shell("rm -rf SEDS && cp -a " + top + " SEDS" + settle);
        sed.take(bench::run_shell(std::string("LC_ALL=C find SEDS -type f -exec sed -i 's/") + LITERAL + "/" +
                                  NEW_TEXT + "/g' {} +"));
        // Only the files that hold the literal, found by grep.
        bench::run_shell("rm -rf SEDS && cp -a " + top + " SEDS");
        xargs_sed.take(bench::run_shell(std::string("LC_ALL=C grep -rlZF ") + LITERAL + " SEDS | xargs -0 sed -i 's/" +
                                        LITERAL + "/" + NEW_TEXT + "/g'"));
        if (have_sd) {
            bench::run_shell("rm -rf SEDS && cp -a " + top + " SEDS");
            sd.take(bench::run_shell(std::string("LC_ALL=C grep -rlZF ") + LITERAL + " SEDS | xargs -0 sd -s " +
                                     LITERAL + " " + NEW_TEXT));
        }
    }

    const Program& ours = programs[0];
    f.search = ours.search.seconds;
    f.replace = ours.replace.seconds;
    f.replace_no_undo = ours.replace_no_undo.seconds;
    f.peak = ours.peak;
    if (programs.size() > 1) {
        const Program& before = programs[1];
        f.search_before = before.search.seconds;
        f.replace_before = before.replace.seconds;
        f.peak_before = before.peak;
        for (const char* run : {"search", "replace"}) {
            const std::string name = top + "-" + run;
            const bool same = read_all(name + ".log") == read_all(name + "-before.log");
            std::printf("  %s audit trails of the two programs: %s\n", run, same ? "equal" : "DIFFER");
            ok = ok && same;
        }
    }
    f.grep = grep_t.seconds;
    f.grep_n = detail ? grep_n_t.seconds : 0;
    f.rg = have_rg ? rg_t.seconds : 0;
    f.rg_threads = have_rg ? rg_threads_t.seconds : 0;
    f.sed = sed.seconds;
    f.xargs_sed = xargs_sed.seconds;
    f.sd = have_sd ? sd.seconds : 0;
    std::printf("  records changed: ours %ld (Search) / %ld (Replace); grep lines %ld; left after Replace %ld\n",
                ours.searched_changed, ours.replaced, grep_lines, left);
    for (const Program& p : programs)
        std::printf("  Search's peak memory%s: %.1f MB, %.0f bytes a file above an empty directory's %.1f MB\n",
                    p.label, p.search_peak / 1024.0, double(p.search_peak - p.empty_peak) * 1024 / double(built.files),
                    p.empty_peak / 1024.0);
    if (shape.generated && (ours.searched_changed != grep_lines || ours.replaced != grep_lines || left != 0)) {
        std::printf("  the counts disagree\n");
        ok = false;
    }
    bench::run_shell("rm -rf OURS SEDS grep-n.out " + top);
    return ok;
}

void print_table(const std::vector<Figures>& all, bool have_rg, bool detail, bool before) {
    std::printf("\n| shape | files | DALK Search | grep -rcF | %s | Search / grep | %s | grep -rnF | Search / grep -rnF | "
                "DALK Replace | sed -i | Replace / sed | Replace --no-undo | journal / none | us per file | peak memory |%s\n",
                have_rg ? "rg -j1" : "rg", have_rg ? "Search / rg" : "",
                before ? (have_rg ? " before: Search / grep | before: Search / rg | before: Replace / sed | before: peak |"
                                  : " before: Search / grep | before: Replace / sed | before: peak |")
                       : "");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|%s\n",
                before ? (have_rg ? "---|---|---|---|" : "---|---|---|") : "");
    for (const Figures& f : all) {
        char rg[32] = "", rg_ratio[32] = "", grep_n[32] = "", grep_n_ratio[32] = "";
        if (have_rg) {
            std::snprintf(rg, sizeof rg, "%.3f s", f.rg);
            std::snprintf(rg_ratio, sizeof rg_ratio, "%.2f", f.search / f.rg);
        }
        if (detail) {
            std::snprintf(grep_n, sizeof grep_n, "%.3f s", f.grep_n);
            std::snprintf(grep_n_ratio, sizeof grep_n_ratio, "%.2f", f.search / f.grep_n);
        }
        std::printf("| %s | %zu | %.3f s | %.3f s | %s | %.2f | %s | %s | %s | %.3f s | %.3f s | %.2f | %.3f s | %.2f | %.1f | "
                    "%.1f MB |",
                    f.shape.c_str(), f.files, f.search, f.grep, rg, f.search / f.grep, rg_ratio, grep_n, grep_n_ratio,
                    f.replace, f.sed, f.replace / f.sed, f.replace_no_undo, f.replace / f.replace_no_undo,
                    f.search * 1e6 / static_cast<double>(f.files), f.peak / 1024.0);
        if (before) {
            std::printf(" %.2f |", f.search_before / f.grep);
            if (have_rg) std::printf(" %.2f |", f.search_before / f.rg);
            std::printf(" %.2f | %.1f MB |", f.replace_before / f.sed, f.peak_before / 1024.0);
        }
        std::printf("\n");
    }
}

// Beside the tools with their own threads: Search against rg with its
// default threads and with one, Replace against the fastest of sed -i,
// grep -l | xargs sed -i and sd.
void print_peers(const std::vector<Figures>& all, bool have_rg, bool have_sd) {
    std::printf("\n| shape | DALK Search | rg | Search / rg | rg -j1 | Search / rg -j1 | DALK Replace | sed -i | "
                "grep -l \\| xargs sed -i | sd | Replace / fastest |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Figures& f : all) {
        double fastest = std::min(f.sed, f.xargs_sed);
        if (have_sd) fastest = std::min(fastest, f.sd);
        std::printf("| %s | %.3f s |", f.shape.c_str(), f.search);
        if (have_rg)
            std::printf(" %.3f s | %.2f | %.3f s | %.2f |", f.rg_threads, f.search / f.rg_threads, f.rg, f.search / f.rg);
        else
            std::printf(" - | - | - | - |");
        std::printf(" %.3f s | %.3f s | %.3f s |", f.replace, f.sed, f.xargs_sed);
        if (have_sd) std::printf(" %.3f s |", f.sd);
        else std::printf(" - |");
        std::printf(" %.2f |\n", f.replace / fastest);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* scale_text = std::getenv("DALK_BENCH_SCALE");
    const double scale = scale_text ? std::atof(scale_text) : 1.0;
    std::vector<const bench::Shape*> chosen;
    for (const bench::Shape& s : bench::shapes())
        if (argc == 1 || std::any_of(argv + 1, argv + argc, [&](const char* a) { return s.name == std::string(a); }))
            chosen.push_back(&s);
    if (chosen.empty()) {
        std::fprintf(stderr, "usage: program_bench [SHAPE...]; shapes:");
        for (const bench::Shape& s : bench::shapes()) std::fprintf(stderr, " %s", s.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    const bool have_rg = std::system("command -v rg > /dev/null") == 0;
    const bool have_sd = std::system("command -v sd > /dev/null") == 0;
    const bool detail = std::getenv("DALK_BENCH_SUMMARY") == nullptr;

    std::vector<Program> programs{{DALK_BINARY, "", {}, {}, {}}};
    if (const char* program = std::getenv("DALK_BENCH_PROGRAM")) programs[0].binary = program;
    if (const char* before = std::getenv("DALK_BENCH_BEFORE")) programs.push_back({before, "-before", {}, {}, {}});

    const char* base = std::getenv("DALK_BENCH_DIR");
    std::string tmpl = std::string(base ? base : "/tmp") + "/dalk-program-bench-XXXXXX";
    if (!mkdtemp(tmpl.data())) return 1;
    const std::string work = tmpl;
    fs::current_path(work);
    cpu_set_t usable;
    const int cores = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 0;
    std::printf("scale %.2f; %d cores usable (taskset); DALK and rg with their default threads beside rg -j1%s%s%s\n",
                scale, cores, have_rg ? "" : "; rg not installed", have_sd ? "" : "; sd not installed",
                programs.size() > 1 ? "; each run also made by the program before" : "");

    // Each program's peak on an empty directory, the part of every peak that
    // the tree does not make.
    fs::create_directory("EMPTY");
    for (Program& p : programs)
        for (int i = 0; i < 3; ++i) {
            const long peak = run_program(p.binary, work, "EMPTY", pty::Entries::SEARCH).peak;
            p.empty_peak = i == 0 ? peak : std::min(p.empty_peak, peak);
        }
    fs::remove("DALK.LOG");
    fs::remove("EMPTY");

    bool ok = true;
    std::vector<Figures> all;
    for (const bench::Shape* s : chosen) {
        Figures f;
        ok = measure(*s, scale, work, have_rg, have_sd, detail, programs, f) && ok;
        all.push_back(f);
        std::fflush(stdout);
    }
    print_table(all, have_rg, detail, programs.size() > 1);
    print_peers(all, have_rg, have_sd);

    fs::current_path("/");
    fs::remove_all(work);
    if (!ok) std::printf("the runs or the counts disagree\n");
    return ok ? 0 : 1;
}
