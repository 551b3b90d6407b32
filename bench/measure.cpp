/*
 * Times whole shell commands on the steady clock, sums the per-file counts that grep left in a
 * file, and prints two times with their quotient.
 */
#include "measure.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace bench {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double run_shell(const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    // grep exits with 1 for a file without a match: only more is a failure.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return seconds_since(start);
}

long grep_total(const std::string& output) {
    std::ifstream in(output);
    long total = 0;
    // The count follows the last colon, so colons inside a file name do no harm; without any
    // colon, npos + 1 wraps to 0 and the line is read from its start.
    for (std::string line; std::getline(in, line);) total += std::atol(line.c_str() + line.rfind(':') + 1);
    return total;
}

void report(int width, const char* what, double ours, double theirs, const char* tool) {
    std::printf("%-*s ours %7.3f s  %-8s %7.3f s  ratio %5.2f\n", width, what, ours, tool, theirs,
                ours / theirs);
}

}  // namespace bench
