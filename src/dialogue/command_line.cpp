#include "dialogue/command_line.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "dialogue/options_file.h"
#include "engine/excluded_names.h"
#include "engine/run_diff.h"
#include "engine/undo_journal.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

namespace {

// The form's fields by number, as the command line names them.
enum Field {
    // The numbers start at 1 and index FIELD_NAMES and Command::fields as well as form_field, so
    // all of these must keep one order. The three spec fields must stay consecutive, because
    // --spec adds its running count to F_SPEC1.
    F_PATH = 1, F_SUBS, F_SPEC1, F_SPEC2, F_SPEC3, F_SEARCH, F_SEARCH_LEN, F_ACTION,
    F_AUDIT, F_DETAIL, F_NEW, F_NEW_LEN, F_CASE
};

// The name a user knows each field by, from its prompt.
const char* const FIELD_NAMES[FORM_FIELDS + 1] = {
    "",                  "Path For Files", "Include Sub-dirs?",    "File Specs",
    "File Specs",        "File Specs",     "Search String",        "Search String Length",
    "Action",            "Audit Trail File Name", "audit detail",  "New String",
    "New String Length", "Is CaSe SiGnIfIcAnT?"};

// The options that fill in the form, O_PATH to O_CASE, stand together.
enum Opt {
    O_HELP = 'h', O_VERSION = 'V',
    O_PATH = 256, O_SUBS, O_SPEC, O_SEARCH, O_SEARCH_LEN, O_ACTION, O_AUDIT, O_SUMMARY,
    O_DETAIL, O_NEW, O_NEW_LEN, O_CASE, O_EXCLUDE, O_KEEP_ENDS, O_SKIP_BINARY, O_JOBS, O_RUN, O_NAMES, O_REAL,
    O_NO_UNDO, O_UNDO, O_RUNS, O_UNDO_BUDGET, O_UNDO_RUNS, O_DIFF
};
bool fills_a_field(int opt) { return opt >= O_PATH && opt <= O_CASE; }
// The options that say what the program is to do rather than how: an
// options file holds none of them.
bool is_command(int opt) {
    return opt == O_HELP || opt == O_VERSION || opt == O_RUN || opt == O_NAMES || opt == O_REAL || opt == O_UNDO ||
           opt == O_RUNS;
}

const option OPTIONS[] = {
    {"help", no_argument, nullptr, O_HELP},
    {"version", no_argument, nullptr, O_VERSION},
    {"path", required_argument, nullptr, O_PATH},
    {"subdirs", required_argument, nullptr, O_SUBS},
    {"spec", required_argument, nullptr, O_SPEC},
    {"search", required_argument, nullptr, O_SEARCH},
    {"search-length", required_argument, nullptr, O_SEARCH_LEN},
    {"action", required_argument, nullptr, O_ACTION},
    {"audit", required_argument, nullptr, O_AUDIT},
    {"summary", no_argument, nullptr, O_SUMMARY},
    {"detail", no_argument, nullptr, O_DETAIL},
    {"new", required_argument, nullptr, O_NEW},
    {"new-length", required_argument, nullptr, O_NEW_LEN},
    {"case", required_argument, nullptr, O_CASE},
    {"exclude", required_argument, nullptr, O_EXCLUDE},
    {"keep-line-ends", no_argument, nullptr, O_KEEP_ENDS},
    {"skip-binary", no_argument, nullptr, O_SKIP_BINARY},
    {"jobs", required_argument, nullptr, O_JOBS},
    {"run", no_argument, nullptr, O_RUN},
    {"names", optional_argument, nullptr, O_NAMES},
    {"real", required_argument, nullptr, O_REAL},
    {"no-undo", no_argument, nullptr, O_NO_UNDO},
    {"undo", optional_argument, nullptr, O_UNDO},
    {"runs", no_argument, nullptr, O_RUNS},
    {"undo-budget", required_argument, nullptr, O_UNDO_BUDGET},
    {"undo-runs", required_argument, nullptr, O_UNDO_RUNS},
    {"diff", required_argument, nullptr, O_DIFF},
    {nullptr, 0, nullptr, 0},
};

// The position in this array is the value stored in SR, so reordering the words would change what
// a run does.
const char* const ACTIONS[3] = {"search", "replace", "simulate"};  // by SR

// Where the options being read come from. A fault in a line of the
// options file is told after the file's path and the line's number.
enum class Source { COMMAND_LINE, OPTIONS_FILE };
std::string fault_place;  // "FILE:LINE: " while a line of the file is read

// One usage error: a line on standard error, and nothing parsed.
std::nullopt_t usage_error(const char* format, const char* a, const char* b = "") {
    char fault[512];
    std::snprintf(fault, sizeof fault, format, a, b);
    print_message_line((fault_place + fault + " (try 'dalk --help')").c_str());
    return std::nullopt;
}

// --jobs=N: a whole number from 0 to MAX_JOBS.
bool take_jobs(const char* value, Command& command) {
    int jobs = 0;
    const char* p = value;
    for (; *p >= '0' && *p <= '9' && jobs <= MAX_JOBS; ++p) jobs = jobs * 10 + (*p - '0');
    if (*p || p == value || jobs > MAX_JOBS) {
        char limit[16];
        std::snprintf(limit, sizeof limit, "%d", MAX_JOBS);
        usage_error("--jobs: '%s' is not a number from 0 to %s", value, limit);
        return false;
    }
    command.jobs = jobs;
    return true;
}

// The value, each character converted and tested against its position of
// the field's template, as typed text is. False after a usage error.
bool take(int number, const char* option, const char* value, Command& command) {
    kit::Field field = form_field(number);
    const char* name = FIELD_NAMES[number];
    size_t n = std::strlen(value);
    // The length is tested before the loop, so accepts is never asked about a position beyond the
    // field's width.
    if (n > static_cast<size_t>(field.length())) {
        char limit[64];
        if (field.length() == 1)
            std::snprintf(limit, sizeof limit, "%s holds one character", name);
        else
            std::snprintf(limit, sizeof limit, "%s holds at most %d characters", name, field.length());
        usage_error("--%s: %s", option, limit);
        return false;
    }
    std::string text(value, n);
    for (size_t i = 0; i < n; ++i) {
        // Conversion comes before the test, so the template judges the converted character, and
        // that is also the one stored.
        char ch = field.convert(text[i]);
        if (!field.accepts(static_cast<int>(i), ch)) {
            char what[64];
            // The unsigned type keeps a byte above 0x7F from being sign-extended: 0xE9 is shown as
            // 0xE9, not as 0xFFFFFFE9.
            unsigned char byte = static_cast<unsigned char>(text[i]);
            if (byte >= 0x20 && byte <= 0x7E)
                std::snprintf(what, sizeof what, "%s does not take '%c'", name, byte);
            else
                std::snprintf(what, sizeof what, "%s does not take the byte 0x%02X", name, byte);
            usage_error("--%s: %s", option, what);
            return false;
        }
        text[i] = ch;
    }
    // Reached only when every character passed, so a refused value leaves the field as it was.
    // Giving an option again replaces its earlier value, except for --spec, which moves on to the
    // next field.
    command.fields[number] = std::move(text);
    return true;
}

bool take_action(const char* value, Command& command) {
    // The comparison ignores case but wants the whole word: "Replace" gives 1, while "rep" is
    // refused.
    for (int i = 0; i < 3; ++i)
        if (strcasecmp(value, ACTIONS[i]) == 0) {
            command.action = i;
            return true;
        }
    usage_error("--action: '%s' is not search, replace or simulate", value);
    return false;
}

// A glob of real names to pass over: one name, or one ending in '/' for
// directories only.
bool take_exclude(const char* glob, Command& command) {
    std::string_view name(glob);
    if (name.ends_with('/')) name.remove_suffix(1);
    if (name.empty()) {
        usage_error("--exclude: GLOB is empty%s", "");
        return false;
    }
    if (name.find('/') != std::string_view::npos) {
        usage_error("--exclude: '%s' is a path; GLOB matches one name", glob);
        return false;
    }
    command.excludes.emplace_back(glob);
    return true;
}

// A string's length field follows the string when it was not given.
bool follow_length(Command& command, int string_field, int length_field, const char* option) {
    // Nothing to derive without a string, and a length given explicitly wins. Otherwise
    // --search=hello yields "5", which still passes through take so that the length field's
    // template applies.
    if (!command.fields[string_field] || command.fields[length_field]) return true;
    char length[8];
    std::snprintf(length, sizeof length, "%zu", command.fields[string_field]->size());
    return take(length_field, option, length, command);
}

const char* option_name(int opt) {
    for (const option* o = OPTIONS; o->name; ++o)
        if (o->val == opt) return o->name;
    return "";
}

const char* kind_option(Command::Kind kind) {
    switch (kind) {
    case Command::RUN: return "run";
    case Command::NAMES: return "names";
    case Command::REAL: return "real";
    case Command::UNDO: return "undo";
    case Command::RUNS: return "runs";
    default: return "";
    }
}

// --run, --names, --real, --undo and --runs exclude one another; the error
// names the two given.
bool set_kind(Command& command, Command::Kind kind) {
    if (command.kind != Command::FORM && command.kind != kind) {
        usage_error("--%s cannot be combined with --%s", kind_option(kind), kind_option(command.kind));
        return false;
    }
    command.kind = kind;
    return true;
}

// The path of --names or --real: one only, not a second silently taken
// over the first.
bool set_dos_path(Command& command, Command::Kind kind, const char* path, bool& given) {
    if (given) {
        usage_error("--%s takes one DOSPATH", kind_option(kind));
        return false;
    }
    given = true;
    command.dos_path = path;
    return true;
}

// A size in bytes, with K, M, G or T for KiB, MiB, GiB or TiB; a count
// of runs from 1 on. False after a usage error.
bool take_size(const char* option, const char* value, std::optional<int64_t>& size) {
    static const char UNITS[] = "KMGT";
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(value, &end, 10);
    int shift = 0;
    bool ok = end != value && n >= 0 && errno == 0;
    if (ok && *end) {
        const char* unit = std::strchr(UNITS, std::toupper(static_cast<unsigned char>(*end)));
        ok = unit && *unit && end[1] == '\0';
        shift = ok ? 10 * int(unit - UNITS + 1) : 0;
    }
    if (!ok || n > (INT64_MAX >> shift)) {
        usage_error("--%s: '%s' is not a size such as 500M or 2G", option, value);
        return false;
    }
    size = int64_t(n) << shift;
    return true;
}

bool take_count(const char* option, const char* value, std::optional<int>& count) {
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (end == value || *end || n < 1 || n > 100000) {
        usage_error("--%s: '%s' is not a number of runs from 1 on", option, value);
        return false;
    }
    count = int(n);
    return true;
}

// An option getopt_long refused: an unknown one, an abbreviation of
// several long options, or a value given to one that takes none.
std::nullopt_t refused_option(const char* arg, int short_option) {
    // Without two leading dashes it was a short option, and the letter comes from optopt: for -hx
    // the message names -x.
    if (std::strncmp(arg, "--", 2) != 0) {
        char shown[3] = {'-', static_cast<char>(short_option), 0};
        return usage_error("unknown option '%s'", shown);
    }
    std::string_view given(arg + 2);
    const bool valued = given.find('=') != std::string_view::npos;
    given = given.substr(0, given.find('='));
    const option* match = nullptr;
    int matches = 0;
    // Two prefix matches are enough to call a name ambiguous: --sea fits both search and
    // search-length. An exact name ends the scan at once with a single match, so --new=... would
    // not be confused with new-length.
    for (const option* o = OPTIONS; o->name && matches < 2; ++o) {
        std::string_view name(o->name);
        if (name == given) {
            match = o;
            matches = 1;
            break;
        }
        if (name.starts_with(given)) {
            match = o;
            ++matches;
        }
    }
    if (matches > 1) return usage_error("option '--%s' is ambiguous", std::string(given).c_str());
    // A single match with an '=' was refused for its value, as in --run=1 or the abbreviated
    // --det=1.
    if (match && valued) return usage_error("option '--%s' takes no value", match->name);
    return usage_error("unknown option '%s'", arg);
}

// What the options read so far have given.
struct Reading {
    Command command;
    bool help = false, version = false, dos_path_given = false;
    int specs = 0;
    int field_option = 0;  // the first option that fills in the form
};

bool take_spec(const char* spec, Reading& r) {
    if (r.specs < 3) return take(F_SPEC1 + r.specs++, "spec", spec, r.command);
    usage_error("--spec: at most three file specs%s", "");
    return false;
}

// Reads the options of argv into r, up to the arguments that are no
// options (from optind on): false after a usage error.
bool read_options(int argc, char** argv, Reading& r, Source source) {
    Command& command = r.command;
    opterr = 0;
    optind = 0;  // a reading of its own, from the start
    int opt;
    while ((opt = getopt_long(argc, argv, ":hV", OPTIONS, nullptr)) != -1) {
        bool ok = true;
        if (fills_a_field(opt) && !r.field_option) r.field_option = opt;
        if (source == Source::OPTIONS_FILE && is_command(opt)) {
            usage_error("--%s cannot be given in an options file", option_name(opt));
            return false;
        }
        switch (opt) {
        case O_HELP: r.help = true; break;
        case O_VERSION: r.version = true; break;
        case O_PATH: ok = take(F_PATH, "path", optarg, command); break;
        case O_SUBS: ok = take(F_SUBS, "subdirs", optarg, command); break;
        case O_SPEC: ok = take_spec(optarg, r); break;
        case O_SEARCH: ok = take(F_SEARCH, "search", optarg, command); break;
        case O_SEARCH_LEN: ok = take(F_SEARCH_LEN, "search-length", optarg, command); break;
        case O_ACTION: ok = take_action(optarg, command); break;
        case O_AUDIT: ok = take(F_AUDIT, "audit", optarg, command); break;
        case O_SUMMARY: command.summary = 1; break;
        case O_DETAIL: command.summary = 0; break;
        case O_NEW: ok = take(F_NEW, "new", optarg, command); break;
        case O_NEW_LEN: ok = take(F_NEW_LEN, "new-length", optarg, command); break;
        case O_CASE: ok = take(F_CASE, "case", optarg, command); break;
        case O_EXCLUDE: ok = take_exclude(optarg, command); break;
        case O_KEEP_ENDS: command.keep_line_ends = true; break;
        case O_SKIP_BINARY: command.skip_binary = true; break;
        case O_JOBS: ok = take_jobs(optarg, command); break;
        case O_RUN: ok = set_kind(command, Command::RUN); break;
        case O_NAMES:
            ok = set_kind(command, Command::NAMES) &&
                 (!optarg || set_dos_path(command, Command::NAMES, optarg, r.dos_path_given));
            break;
        case O_REAL:
            ok = set_kind(command, Command::REAL) && set_dos_path(command, Command::REAL, optarg, r.dos_path_given);
            break;
        case O_NO_UNDO: command.no_undo = true; break;
        case O_UNDO:
            ok = set_kind(command, Command::UNDO);
            if (optarg) command.undo_run = optarg;
            break;
        case O_RUNS: ok = set_kind(command, Command::RUNS); break;
        case O_UNDO_BUDGET: ok = take_size("undo-budget", optarg, command.undo_budget); break;
        case O_UNDO_RUNS: ok = take_count("undo-runs", optarg, command.undo_runs); break;
        case O_DIFF: command.diff = optarg; break;
        case ':': usage_error("option '%s' needs a value", argv[optind - 1]); return false;
        default: refused_option(argv[optind - 1], optopt); return false;
        }
        if (!ok) return false;
    }
    return true;
}

// The options of the options file into r, each line read as one argument
// of a command line would be: false after a usage error naming the file
// and the line, or when the file cannot be read.
bool take_options_file(char* program, Reading& r) {
    OptionsFile file = options_file();
    std::vector<FileOption> options;
    if (!read_options_file(file, options)) return false;
    for (FileOption& option : options) {
        fault_place = file.path + ':' + std::to_string(option.line) + ": ";
        char* line[] = {program, option.text.data(), nullptr};
        bool ok = read_options(2, line, r, Source::OPTIONS_FILE);
        if (ok && optind < 2) {
            usage_error("unexpected argument '%s'", option.text.c_str());
            ok = false;
        }
        fault_place.clear();
        if (!ok) return false;
    }
    return true;
}

// What the command line gives replaces what the options file gave: its
// file specs all of the file's, and its search or new string the length
// the file gave for its own (the length then follows the command line's
// string, unless that gives one too). Every other value the command line
// gives is simply read later.
void give_way(Reading& file, const Command& typed) {
    if (typed.fields[F_SPEC1]) {
        for (int n = F_SPEC1; n <= F_SPEC3; ++n) file.command.fields[n].reset();
        file.specs = 0;
    }
    if (typed.fields[F_SEARCH]) file.command.fields[F_SEARCH_LEN].reset();
    if (typed.fields[F_NEW]) file.command.fields[F_NEW_LEN].reset();
}

// Standard output is the screen but in a run without one.
bool diff_fits(const Command& command) {
    if (command.diff != "-" || command.kind == Command::RUN) return true;
    usage_error("--diff=- (standard output) needs --run%s", "");
    return false;
}

}  // namespace

// The command line is read on its own first: its faults are its own, and
// --help, --version, --names and --real, which fill in no form, read no
// options file, so that a fault there never stands in their way. The form
// and --run then read the file's options, and the command line again over
// them.
std::optional<Command> parse_command_line(int argc, char** argv) {
    Reading typed;
    if (!read_options(argc, argv, typed, Source::COMMAND_LINE)) return std::nullopt;
    Command& command = typed.command;
    if (typed.help || typed.version) {
        command.kind = typed.help ? Command::HELP : Command::VERSION;
        return command;
    }
    // A listing or an undo fills in no form: a field's value would be lost.
    const bool fills_form = command.kind == Command::FORM || command.kind == Command::RUN;
    if (typed.field_option && !fills_form)
        return usage_error("--%s cannot be combined with --%s", option_name(typed.field_option),
                           kind_option(command.kind));
    // --names takes its path as an operand, too, and --undo its run.
    if (optind < argc && command.kind == Command::NAMES && !typed.dos_path_given)
        command.dos_path = argv[optind++];
    if (optind < argc && command.kind == Command::UNDO && command.undo_run.empty()) command.undo_run = argv[optind++];
    if (optind < argc) return usage_error("unexpected argument '%s'", argv[optind]);
    if (!diff_fits(command)) return std::nullopt;
    if (!fills_form) return command;

    Reading r;
    if (!take_options_file(argv[0], r)) return std::nullopt;
    give_way(r, command);
    if (!read_options(argc, argv, r, Source::COMMAND_LINE) ||
        !follow_length(r.command, F_SEARCH, F_SEARCH_LEN, "search") ||
        !follow_length(r.command, F_NEW, F_NEW_LEN, "new") || !diff_fits(r.command))
        return std::nullopt;
    return r.command;
}

void fill_in(const Command& command) {
    KEEP_ENDS = command.keep_line_ends ? 1 : 0;
    SKIP_BINARY = command.skip_binary ? 1 : 0;
    JOBS = static_cast<int16_t>(command.jobs);
    exclude_names(command.excludes);
    UndoSettings undo;
    undo.on = !command.no_undo;
    undo.budget = command.undo_budget.value_or(undo.budget);
    undo.runs = command.undo_runs.value_or(undo.runs);
    set_undo_settings(undo);
    set_diff_file(command.diff);
    if (command.action) {
        SR = static_cast<int16_t>(*command.action);
        std::snprintf(ACTION, sizeof ACTION, "%s", sr_text[SR]);
    }
    if (command.summary) {
        SUMMARY = static_cast<int16_t>(*command.summary);
        std::snprintf(SUMM, sizeof SUMM, "%s", summaries[SUMMARY]);
    }
    for (int n = 1; n <= FORM_FIELDS; ++n) {
        kit::Field field = form_field(n);
        if (command.fields[n]) std::snprintf(field.buffer, field.length() + 1, "%s", command.fields[n]->c_str());
        // As the form leaves every buffer once completed: the field's whole
        // width, a number right-justified.
        field.reset();
        std::memcpy(field.buffer, field.work.data(), field.work.size());
        field.buffer[field.work.size()] = '\0';
    }
}

void print_usage() {
    std::fputs(
        "Usage: dalk [OPTION]...\n"
        "  or:  dalk --run OPTION...\n"
        "  or:  dalk --names [DOSPATH]\n"
        "  or:  dalk --real DOSPATH\n"
        "  or:  dalk --undo[=RUN]\n"
        "  or:  dalk --runs\n"
        "Search and replace text in a tree of files, in a full-screen form.\n"
        "\n"
        "Without options DALK shows its form empty. The options below fill in the\n"
        "form before it is shown; every value is taken as if typed into its field.\n"
        "  --path=PATH            Path For Files (DOS form, such as C:\\HOME\\ME)\n"
        "  --subdirs=Y|N          Include Sub-dirs?\n"
        "  --spec=SPEC            a file spec such as *.TXT (up to three times)\n"
        "  --search=STRING        Search String\n"
        "  --search-length=N      Search String Length (default: the string's length)\n"
        "  --action=ACTION        search, replace or simulate\n"
        "  --audit=FILE           Audit Trail File Name (empty: no audit trail)\n"
        "  --detail, --summary    the audit trail In Detail or In Summary\n"
        "  --new=STRING           New String\n"
        "  --new-length=N         New String Length (default: the string's length)\n"
        "  --case=Y|N             Is CaSe SiGnIfIcAnT?\n"
        "\n"
        "  --exclude=GLOB         a run passes over the files and directories whose\n"
        "                         real names match the shell glob GLOB (such as\n"
        "                         node_modules or *.min.js; GLOB/ matches\n"
        "                         directories only) and enters no such directory;\n"
        "                         repeatable\n"
        "\n"
        "  --keep-line-ends       Replace writes every line back with the line end\n"
        "                         it had (LF, CR-LF or none), and CR and Ctrl-Z are\n"
        "                         ordinary bytes; without it lines come back with\n"
        "                         CR-LF (DOS text). Use it for shell scripts and\n"
        "                         files under version control.\n"
        "  --skip-binary          pass over binary files, and files that the text\n"
        "                         rules would cut, without a message box for each;\n"
        "                         the end of the run says how many there were\n"
        "  --jobs=N               read files with N threads (default 0: as many as\n"
        "                         the processors DALK may run on, up to 8; on\n"
        "                         fewer than 4 one lists the files and reads every\n"
        "                         other one, the rest only read large files);\n"
        "                         the results are the same with any N\n"
        "\n"
        "  --diff=FILE            Simulate and Replace write a unified diff of every\n"
        "                         file as Replace writes it to FILE ('-': standard\n"
        "                         output, with --run); patch -p1 applies it\n"
        "  --no-undo              Replace keeps no undo journal for this run\n"
        "  --undo-budget=SIZE     the undo journal keeps at most SIZE bytes of\n"
        "                         originals (K, M, G, T; default 2G)\n"
        "  --undo-runs=N          ... and the last N runs (default 20)\n"
        "\n"
        "  --run                  one run with these values, without a screen: the\n"
        "                         form's messages on standard error, the counts on\n"
        "                         standard output\n"
        "  --names[=DOSPATH]      list a directory as DALK sees it: DOS name,\n"
        "                         attributes, size and real name, in search order\n"
        "  --real=DOSPATH         print the real path of a DOS path\n"
        "                         (both read DOSPATH as Path For Files does: C:\n"
        "                         is the root /; no field option goes with them)\n"
        "  --undo[=RUN]           put back the files of the last Replace run (or\n"
        "                         of RUN): each one still as the run left it\n"
        "  --runs                 list the runs the undo journal keeps\n"
        "  -h, --help             show this help and exit\n"
        "  -V, --version          show the version and exit\n"
        "\n"
        "Default options of your own, one a line as typed here (--keep-line-ends,\n"
        "--exclude=node_modules), # for comments, are read first from the file\n"
        "DALK_CONFIG names (empty: none), else $XDG_CONFIG_HOME/dalk/options or\n"
        "~/.config/dalk/options, for the form and --run. The command line's\n"
        "options come after them: its values win, its --spec replace the file's,\n"
        "its --exclude add to them.\n"
        "Every Replace keeps the originals of the files it rewrites in the undo\n"
        "journal, $XDG_STATE_HOME/dalk (by default ~/.local/state/dalk).\n"
        "\n"
        "Exit status: 0 done; 1 a file could not be opened, created, read or\n"
        "written, no terminal, or standard output could not be written; 2 a bad\n"
        "option or value, or a run that could not start; 128+N ended by signal N.\n"
        "Full documentation: man dalk\n",
        stdout);
}

void print_version() { std::printf("dalk %s\n", DALK_VERSION); }

}  // namespace dalk
