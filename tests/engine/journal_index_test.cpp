/*
 * Builds index text with index_text and index_line and parses it again with read_index. One test
 * sends names of odd bytes through a run line and expects the same bytes back; the other joins
 * several lines into one string, damages two and expects the rest to be read.
 */
#include <gtest/gtest.h>

#include "engine/journal_index.h"

using namespace dalk;

TEST(JournalIndex, TextsOfAnyBytesComeBackAsTheyWere) {
    const std::string names[] = {"", "plain", "with blank", "100%", "~home", "line\nbreak", "tab\there",
                                 std::string("nul\0byte", 8), "caf\xc3\xa9", "\x7f\xff"};
    for (const std::string& name : names) {
        const std::string field = index_text(name);
        EXPECT_EQ(field.find_first_of(" \n\r\t"), std::string::npos) << field;
        const std::string text = index_line({"run", "1", field, field, "S", "N"});
        RunIndex ix = read_index(text);
        ASSERT_TRUE(ix.begun) << text;
        EXPECT_EQ(ix.start_real, name);
        EXPECT_EQ(ix.start_dos, name);
    }
}

TEST(JournalIndex, ALineCutShortOrChangedIsLeftOut) {
    const std::string run = index_line({"run", "1700000000", "/tmp/t", "~", "ABC", "XYZ"});
    const std::string a = index_line({"file", "1", "2049", "77", "12", "00ff", "10", "pack:0", "/tmp/t/a", "A"});
    const std::string b = index_line({"file", "2", "2049", "78", "3000000", "00ee", "2000000", "own", "/tmp/t/b", "B"});
    const std::string restoring = index_line({"restoring", "2"});
    std::string changed = a;
    // One letter changes and the length stays the same, so only the line's content can give the
    // change away.
    changed[changed.find("pack:0")] = 'P';
    RunIndex ix = read_index(run + changed + b + restoring + index_line({"restored", "2"}).substr(0, 12));
    ASSERT_TRUE(ix.begun);
    EXPECT_EQ(ix.when, 1700000000);
    EXPECT_EQ(ix.search, "ABC");
    ASSERT_EQ(ix.files.size(), 1u) << "the changed line is left out";
    // The number comes from the line, not from the position: the first entry left is file 2.
    const KeptFile& f = ix.files[0];
    EXPECT_EQ(f.n, 2);
    EXPECT_EQ(f.dev, 2049u);
    EXPECT_EQ(f.ino, 78u);
    EXPECT_EQ(f.new_size, 3000000);
    EXPECT_EQ(f.new_hash, "00ee");
    EXPECT_EQ(f.old_size, 2000000);
    EXPECT_TRUE(f.own);
    EXPECT_EQ(f.real, "/tmp/t/b");
    EXPECT_TRUE(f.restoring);
    EXPECT_FALSE(f.restored) << "its line was cut short";
    // Counts the old size, 2000000, not the new 3000000, and nothing for the dropped line.
    EXPECT_EQ(ix.kept_bytes(), 2000000);
    ix = read_index(run + a);
    ASSERT_EQ(ix.files.size(), 1u);
    EXPECT_FALSE(ix.files[0].own);
    EXPECT_EQ(ix.files[0].at, 0);
}
