/*
 * Checks the unified diff text written for one file against literal expected output. Each test
 * passes two in-memory texts through one helper, which writes a diff to disk, reads it back and
 * returns what follows its first line. The cases cover hunk ranges, line ends and file names.
 */
#include <gtest/gtest.h>

#include "engine/run_diff.h"
#include "support/engine_fixture.h"

using namespace dalk;
using namespace engine_test;

namespace {
// The section of one file, as the diff writes it.
std::string section(const std::string& before, const std::string& after, const std::string& path = "f.txt") {
    set_diff_file("out.diff");
    SR = SR_SIMULATE;
    begin_diff();
    diff_file_section({before.data(), nullptr, before.size()}, {after.data(), nullptr, after.size()}, path, false,
                      0, 0);
    EXPECT_TRUE(end_diff());
    // The diff is read only after end_diff has succeeded and the name is cleared, so no later step
    // still points at it.
    set_diff_file("");
    const std::string all = read_file("out.diff");
    // With no newline, find gives npos and npos + 1 wraps to 0, so the whole text is returned.
    return all.substr(all.find('\n') + 1);
}

std::string numbered(int from, int to, const char* end = "\n") {
    std::string s;
    for (int i = from; i <= to; ++i) s += std::to_string(i) + end;
    return s;
}
}  // namespace

class RunDiff : public EngineTest {};

TEST_F(RunDiff, HunksHoldThreeLinesOfContextAndJoinWhenCloser) {
    // Lines 5 and 20 changed: two hunks. Lines 5 and 11: six lines apart, one.
    std::string before = numbered(1, 30), after = before;
    // The newlines around 5 keep the search from matching 15 or 25; + 1 steps past the first.
    after.replace(after.find("\n5\n") + 1, 1, "five");
    after.replace(after.find("\n20\n") + 1, 2, "twenty");
    EXPECT_EQ(section(before, after), "--- a/f.txt\n+++ b/f.txt\n"
                                      "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"
                                      "@@ -17,7 +17,7 @@\n 17\n 18\n 19\n-20\n+twenty\n 21\n 22\n 23\n");
    after = before;
    after.replace(after.find("\n5\n") + 1, 1, "five");
    after.replace(after.find("\n11\n") + 1, 2, "eleven");
    // Context runs from 5 - 3 = 2 to 11 + 3 = 14, hence 13 lines.
    EXPECT_TRUE(section(before, after).starts_with("--- a/f.txt\n+++ b/f.txt\n@@ -2,13 +2,13 @@\n"));
}

TEST_F(RunDiff, LineEndsAndALastLineWithoutOneAreShown) {
    EXPECT_EQ(section("a\nb", "a\r\nb\r\n"),
              "--- a/f.txt\n+++ b/f.txt\n@@ -1,2 +1,2 @@\n-a\n+a\r\n-b\n\\ No newline at end of file\n+b\r\n");
    EXPECT_EQ(section("ABC", ""), "--- a/f.txt\n+++ b/f.txt\n@@ -1 +0,0 @@\n-ABC\n\\ No newline at end of file\n");
    // A text cut at its Ctrl-Z: the lines after it removed.
    EXPECT_EQ(section("x\ny\x1az\nq\n", "x\r\ny"),
              "--- a/f.txt\n+++ b/f.txt\n@@ -1,3 +1,2 @@\n-x\n+x\r\n-y\x1az\n+y\n\\ No newline at end of file\n-q\n");
    EXPECT_EQ(section("same\n", "same\n"), "") << "no change, no section";
}

TEST_F(RunDiff, NamesThatPatchWouldSplitAreQuoted) {
    EXPECT_TRUE(section("a\n", "b\n", "my notes/x.txt").starts_with("--- \"a/my notes/x.txt\"\n+++ \"b/my notes/x.txt\"\n"));
    // Bytes outside ASCII appear in octal, one by one: 0xc3 is 303, 0xa9 is 251.
    EXPECT_TRUE(section("a\n", "b\n", "tab\tand\\back\"q\xc3\xa9")
                    .starts_with("--- \"a/tab\\tand\\\\back\\\"q\\303\\251\"\n"));
}
