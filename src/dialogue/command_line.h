// The command line: GNU-style options that fill in the form, start a run
// without a screen, or list names as DALK sees them. Without options the
// program starts as it always has.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dialogue/param_form.h"

namespace dalk {

struct Command {
    enum Kind { FORM, RUN, HELP, VERSION, NAMES, REAL, UNDO, RUNS } kind = FORM;
    std::string dos_path;  // the path that NAMES lists and REAL resolves
    std::string undo_run;  // the run UNDO puts back ("" the last)
    // A value for each form field given on the command line, by field
    // number (index 0 unused), converted and tested as if typed.
    std::array<std::optional<std::string>, FORM_FIELDS + 1> fields;
    std::optional<int> action;   // SR
    std::optional<int> summary;  // SUMMARY
    bool keep_line_ends = false;
    bool skip_binary = false;
    int jobs = 0;  // JOBS: 0 for the usable processors, up to 8
    std::vector<std::string> excludes;  // globs of real names the walk passes over
    // The undo journal of Replace runs, and the diff ("-" standard output).
    bool no_undo = false;
    std::optional<int64_t> undo_budget;
    std::optional<int> undo_runs;
    std::string diff;
};

// Reads the options: those of the options file (see options_file.h) first,
// for the form and --run, then the command line's. On a usage error (an
// unknown option, a missing or bad value, a value a field's template
// refuses) prints one line on standard error naming it and --help (and
// the file and line it stands on), and returns nothing; so it does when
// the options file cannot be read.
std::optional<Command> parse_command_line(int argc, char** argv);

// Puts the command line's values into the run parameters, each buffer as
// the completed form would hold it.
void fill_in(const Command& command);

// --help and --version, on standard output.
void print_usage();
void print_version();

}  // namespace dalk
