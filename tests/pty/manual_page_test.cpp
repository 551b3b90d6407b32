// The manual page renders without a warning, and it tells of every option
// that --help lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "pty/command_run.h"

namespace {

// A shell command's standard output and standard error together.
std::string output_of(const std::string& command) {
    std::string out;
    // The redirection folds standard error into the pipe, because popen with "r" captures standard
    // output alone. If popen fails, the text returned is not empty, so a comparison with "" fails
    // instead of passing by accident.
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return "<popen failed>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Collects each distinct option name once. The pattern stops at the first character that is
// neither a lower-case letter nor a hyphen, so "--path=C:" yields "--path".
std::set<std::string> long_options(const std::string& text) {
    std::set<std::string> found;
    std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

}  // namespace

TEST(ManualPage, RendersWithoutWarnings) {
    // With -z groff formats the page but prints nothing of it, so whatever is left in the output
    // is a diagnostic.
    EXPECT_EQ(output_of(std::string("groff -man -ww -z ") + DALK_MANUAL), "");
    std::string page = output_of(std::string("LANG=C MANWIDTH=80 man -l ") + DALK_MANUAL);
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "THE DOS VIEW OF FILES", "FILES",
                                "EXIT STATUS", "ENVIRONMENT", "NO_COLOR", "TERM", "EXAMPLES"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
}

TEST(ManualPage, TellsOfEveryOptionThatHelpLists) {
    std::string page = output_of(std::string("LANG=C MANWIDTH=200 man -l ") + DALK_MANUAL);
    std::set<std::string> in_help = long_options(pty::run_command({"--help"}).out);
    std::set<std::string> in_page = long_options(page);
    // An empty set would let the loop below pass without checking an option.
    ASSERT_FALSE(in_help.empty());
    for (const std::string& option : in_help) EXPECT_TRUE(in_page.count(option)) << option;
}
