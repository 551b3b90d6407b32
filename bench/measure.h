// What the benchmarks share besides the tree: timing, running a standard
// tool, reading grep -c's counts and printing a line of figures.
#pragma once

#include <chrono>
#include <string>

namespace bench {

double seconds_since(std::chrono::steady_clock::time_point start);
// Runs a shell command and returns its time; says so when it failed.
double run_shell(const std::string& command);
// The sum of the counts that grep -c wrote into a file, one "name:count" a line.
long grep_total(const std::string& output);
// One line: what was run, our time, the tool's time and the ratio.
void report(int width, const char* what, double ours, double theirs, const char* tool);

}  // namespace bench
