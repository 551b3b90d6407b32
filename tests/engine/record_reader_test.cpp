// The record reader against the stream's own copying read: the same
// records, byte for byte, most of them given in place; and the search run
// ahead, which must never clear a record that holds an occurrence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "engine/record_reader.h"
#include "engine/replace.h"
#include "support/temp_tree.h"

namespace {

using Records = std::vector<std::string>;

// Every record the stream's fgets gives with the limit.
Records copied_records(const char* dos_name, int limit) {
    Records out;
    dos::Stream* s = dos::fopen(dos_name, "r");
    EXPECT_NE(s, nullptr) << dos_name;
    if (!s) return out;
    std::vector<char> buf(size_t(limit) + 1);
    while (int n = dos::fgets_len(buf.data(), limit, s)) out.emplace_back(buf.data(), size_t(n));
    EXPECT_EQ(dos::fclose(s), 0);
    return out;
}

// Every record the reader gives with the limit, and how many in place.
Records reader_records(const char* dos_name, int limit, int& in_place) {
    Records out;
    in_place = 0;
    dos::Stream* s = dos::fopen(dos_name, "r");
    EXPECT_NE(s, nullptr) << dos_name;
    if (!s) return out;
    std::vector<char> buf(size_t(limit) + 1);
    dalk::RecordReader reader(s, buf.data(), limit);
    const char* text;
    while (int n = reader.next(&text)) {
        if (text != buf.data()) ++in_place;
        out.emplace_back(text, size_t(n));
    }
    EXPECT_EQ(dos::ferror(s), 0);
    EXPECT_EQ(dos::fclose(s), 0);
    return out;
}

// Records given in place are the records the stream copies, also where a
// line, a CR-LF pair or the limit meets the end of a buffer (the stream
// reads 64 KiB at a time), where a CR stands alone and where a Ctrl-Z ends
// the text in the middle of a buffer.
TEST(RecordReader, RecordsGivenInPlaceAreTheRecordsCopied) {
    test::TempTree tree;
    std::mt19937 rng(11);
    std::string random;
    const char alphabet[] = "abcdefgh \t\r\n\n";
    while (random.size() < 150000) random.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    auto crlf_lines = [](size_t first, size_t total) {
        std::string text(first, 'x');
        text += "\r\n";
        while (text.size() < total) text += "line of text\r\n";
        return text;
    };
    const size_t block = 1 << 16;
    const std::string cases[] = {
        random + "\x1A" "after",
        crlf_lines(block - 1, 3 * block),   // the CR ends the first buffer, its LF starts the next
        crlf_lines(block - 2, 3 * block),   // the pair ends the first buffer
        crlf_lines(block, 3 * block),       // a line split over the refill
        crlf_lines(7998, 200000),            // a record of 7999 characters with its LF
        crlf_lines(7999, 200000),            // one character too many: cut at the limit
        crlf_lines(100, 100000).insert(50000, "\x1A"),  // Ctrl-Z in the middle of a buffer
        crlf_lines(100, 100000).insert(60000, "lone\rcr"),
        std::string(block - 1, 'y') + "\n" + std::string(block + 10, 'z') + "\n",
        crlf_lines(100, 2 * block).substr(0, 2 * block - 1) + "\n",  // two whole buffers
        std::string(2 * block, 'w') + "\n",  // a file of exactly two buffers and one byte
    };
    for (const std::string& bytes : cases) {
        tree.write("in.txt", bytes);
        // Small limits cut lines and CR-LF pairs everywhere.
        for (int limit : bytes == cases[0] ? std::vector<int>{2, 3, 8000} : std::vector<int>{8000}) {
            int in_place = 0;
            Records copied = copied_records("IN.TXT", limit);
            EXPECT_TRUE(reader_records("IN.TXT", limit, in_place) == copied)
                << "limit " << limit << ", " << bytes.size() << " bytes";
            if (bytes.find('\n') < size_t(limit)) {
                EXPECT_GT(in_place, 0);
            }
        }
    }
}

// The search run ahead: a record given in place may hold an occurrence,
// and is known to, exactly when it holds one, and a record copied always
// may (but is not known to), also for
// occurrences that meet a buffer's end; with the case significant or not.
// A record known to hold one tells where the first begins, and whether it
// holds a NUL.
TEST(RecordReader, TheSearchAheadTellsWhichRecordsMayHoldAnOccurrence) {
    test::TempTree tree;
    std::mt19937 rng(5);
    std::string bytes;
    const std::string pieces[] = {"ab", "c", " ", "\n", "\r\n", "\r", "abc", "aBC", "xxxxxxxxxxxxxxxxxxxxxxxx",
                                  std::string("a\0b", 3)};
    while (bytes.size() < 300000) bytes += pieces[rng() % std::size(pieces)];
    tree.write("in.txt", bytes);
    struct Case {
        const char* find;
        bool folded;
    };
    for (Case c : {Case{"abc", false}, Case{"ABC", true}, Case{"c", false}}) {
        dos::Stream* s = dos::fopen("IN.TXT", "r");
        ASSERT_NE(s, nullptr);
        const dalk::Change change(c.find, "");
        char buf[8001];
        dalk::RecordReader reader(s, buf, 8000);
        reader.search_ahead(change, c.folded);
        const char* text;
        int with = 0, without = 0;
        while (int n = reader.next(&text)) {
            std::string record(text, size_t(n));
            const bool holds = (c.folded ? dalk::chgi : dalk::chgc)(record.data(), record.size(), change,
                                                                    std::vector<char>(dalk::REPLACED_ROOM).data(), nullptr) != nullptr;
            if (text != buf) {
                EXPECT_EQ(reader.may_hold(), holds) << c.find << ", record " << with + without + 1;
                EXPECT_EQ(reader.holds(), holds) << c.find << ", record " << with + without + 1;
                if (holds) {
                    const char* first = c.folded ? change.find_folded(text, text + n) : change.find_exact(text, text + n);
                    EXPECT_EQ(reader.first_hit(), size_t(first - text)) << c.find << ", record " << with + without + 1;
                    EXPECT_EQ(reader.nul_free(), record.find('\0') == std::string::npos)
                        << c.find << ", record " << with + without + 1;
                }
            } else {
                EXPECT_TRUE(reader.may_hold());
                EXPECT_FALSE(reader.holds());
            }
            (holds ? with : without) += 1;
        }
        EXPECT_GT(with, 1000) << c.find;
        EXPECT_GT(without, 1000) << c.find;
        dos::fclose(s);
    }
}

// Read as record processing reads, spans between possible occurrences
// taken at once: the same records as the stream's copying read, every one
// with an occurrence given on its own, none in a span; with CR-LF pairs,
// lone CRs, lines at the limit and lines that meet a buffer's end.
TEST(RecordReader, SpansHoldTheRecordsWithoutAnOccurrence) {
    test::TempTree tree;
    std::mt19937 rng(7);
    std::string mixed;
    const char* pieces[] = {"ab", "c", " ", "\n", "\r\n", "\r", "abc", "aBC", "xxxxxxxxxxxxxxxxxxxxxxxx"};
    while (mixed.size() < 300000) mixed += pieces[rng() % 9];
    std::string sparse;
    for (int i = 0; sparse.size() < 400000; ++i)
        sparse += (i % 97 == 0 ? "an abc line" : std::string(size_t(i % 300), 'y')) + (i % 2 ? "\r\n" : "\n");
    const std::string long_lines = std::string(7998, 'l') + "\n" + std::string(7999, 'm') + "\nabc\n" +
                                   std::string(7997, 'n') + "\r\n" + std::string(9000, 'o') + "\n";
    // Long runs of short lines, broken by a lone CR, a line longer than a
    // record and a line of exactly a record, each after many kilobytes.
    std::string runs;
    auto short_lines = [&](int count) {
        for (int i = 0; i < count; ++i) runs += std::string(size_t(i % 60), 'r') + (i % 3 ? "\n" : "\r\n");
    };
    short_lines(300);
    runs += "a lone ab\rc\n";
    short_lines(200);
    runs += std::string(9000, 'p') + "\n";
    short_lines(200);
    runs += std::string(7998, 'q') + "\n";
    short_lines(100);
    runs += "abc\n";
    short_lines(100);
    struct Case {
        const char* find;
        bool folded;
    };
    for (const std::string& bytes : {mixed, sparse, long_lines, runs}) {
        tree.write("in.txt", bytes);
        const Records copied = copied_records("IN.TXT", 8000);
        for (Case c : {Case{"abc", false}, Case{"ABC", true}, Case{"c", false}}) {
            SCOPED_TRACE(c.find);
            dos::Stream* s = dos::fopen("IN.TXT", "r");
            ASSERT_NE(s, nullptr);
            const dalk::Change change(c.find, "");
            std::vector<char> out(dalk::REPLACED_ROOM);
            auto holds = [&](const std::string& r) {
                return (c.folded ? dalk::chgi : dalk::chgc)(r.data(), r.size(), change, out.data(), nullptr) != nullptr;
            };
            char buf[8001];
            dalk::RecordReader reader(s, buf, 8000);
            reader.search_ahead(change, c.folded);
            Records read;
            long in_spans = 0;
            for (;;) {
                const char* text;
                size_t n;
                if (!read.empty()) {
                    if (long records = reader.take_span(true, &text, &n)) {
                        std::string_view span(text, n);
                        for (size_t at = 0; at < span.size();) {
                            size_t lf = span.find('\n', at);
                            ASSERT_NE(lf, std::string_view::npos);
                            read.emplace_back(span.substr(at, lf + 1 - at));
                            EXPECT_FALSE(holds(read.back())) << "record " << read.size();
                            at = lf + 1;
                            --records;
                        }
                        EXPECT_EQ(records, 0);
                        in_spans += long(std::count(span.begin(), span.end(), '\n'));
                        continue;
                    }
                }
                int got = reader.next(&text);
                if (got == 0) break;
                read.emplace_back(text, size_t(got));
            }
            EXPECT_TRUE(read == copied);
            EXPECT_GT(in_spans, long(copied.size()) / 3);
            dos::fclose(s);
        }
    }
}

// Read as a Search that only counts reads, records known to hold an
// occurrence taken at once as well as spans: the same number of records as
// the stream's copying read, and the same number that hold the string in
// their text (before a NUL); with CR-LF pairs, lone CRs, NULs, lines at
// the limit and a file where every line holds it.
TEST(RecordReader, RecordsTakenAsHoldingAreTheOnesThatHold) {
    test::TempTree tree;
    std::mt19937 rng(11);
    std::string mixed;
    const std::string pieces[] = {"ab", "c", " ", "\n", "\r\n", "\r", "abc", "aBC", std::string("a\0bc", 4), "xxxxxxxxxxxx"};
    while (mixed.size() < 300000) mixed += pieces[rng() % std::size(pieces)];
    std::string dense;
    for (int i = 0; dense.size() < 300000; ++i)
        dense += std::string(size_t(i % 70), 'd') + (i % 5 ? "abc" : "ABC") + (i % 11 == 0 ? std::string(1, '\0') : "") +
                 (i % 3 ? "\n" : "\r\n") + (i % 500 == 0 ? std::string(7998, 'e') + "abc\n" : "");
    struct Case {
        const char* find;
        bool folded;
    };
    for (const std::string& bytes : {mixed, dense}) {
        tree.write("in.txt", bytes);
        const Records copied = copied_records("IN.TXT", 8000);
        for (Case c : {Case{"abc", false}, Case{"ABC", true}}) {
            SCOPED_TRACE(c.find);
            const dalk::Change change(c.find, "");
            auto holds = [&](std::string_view r) {
                r = r.substr(0, r.find('\0'));
                return (c.folded ? change.find_folded(r.data(), r.data() + r.size())
                                 : change.find_exact(r.data(), r.data() + r.size())) != nullptr;
            };
            const long holding = long(std::count_if(copied.begin(), copied.end(), holds));
            dos::Stream* s = dos::fopen("IN.TXT", "r");
            ASSERT_NE(s, nullptr);
            char buf[8001];
            dalk::RecordReader reader(s, buf, 8000);
            reader.search_ahead(change, c.folded);
            long records = 0, held = 0, taken_holding = 0;
            for (;;) {
                const char* text;
                size_t n;
                if (records > 0) {
                    if (long k = reader.take_span(false, &text, &n)) {
                        records += k;
                        continue;
                    }
                    if (long k = reader.take_holding()) {
                        records += k;
                        held += k;
                        taken_holding += k;
                        continue;
                    }
                }
                int got = reader.next(&text);
                if (got == 0) break;
                ++records;
                if (holds(std::string_view(text, size_t(got)))) ++held;
            }
            EXPECT_EQ(records, long(copied.size()));
            EXPECT_EQ(held, holding);
            EXPECT_GT(taken_holding, holding / 4);
            dos::fclose(s);
        }
    }
}

// The records taken as spans, then one by one, are the records the stream
// copies, at any limit: a line longer than a record is never taken in a
// span, also where it lies among short lines in one stretch of the buffer.
TEST(RecordReader, SpansAreTheRecordsCopied) {
    test::TempTree tree;
    std::mt19937 rng(3);
    std::string bytes;
    const char* pieces[] = {"x", "yy", "a long line without the string", "\n", "\n", "\r\n", "ab"};
    while (bytes.size() < 200000) bytes += pieces[rng() % 7];
    tree.write("in.txt", bytes);
    const dalk::Change change("ab", "");
    for (int limit : {3, 8, 20, 70, 8000}) {
        dos::Stream* s = dos::fopen("IN.TXT", "r");
        ASSERT_NE(s, nullptr);
        std::vector<char> buf(size_t(limit) + 1);
        dalk::RecordReader reader(s, buf.data(), limit);
        reader.search_ahead(change, false);
        Records got;
        long in_spans = 0;
        for (;;) {
            const char* text;
            size_t n;
            if (long count = reader.take_span(true, &text, &n)) {
                in_spans += count;
                for (std::string_view rest(text, n); !rest.empty();) {
                    size_t lf = rest.find('\n');
                    ASSERT_NE(lf, std::string_view::npos) << "a span of whole lines";
                    got.emplace_back(rest.substr(0, lf + 1));
                    rest.remove_prefix(lf + 1);
                    --count;
                }
                EXPECT_EQ(count, 0) << "limit " << limit;
                continue;
            }
            int len = reader.next(&text);
            if (len == 0) break;
            got.emplace_back(text, size_t(len));
        }
        dos::fclose(s);
        EXPECT_TRUE(got == copied_records("IN.TXT", limit)) << "limit " << limit;
        EXPECT_GT(in_spans, 0) << "limit " << limit;
    }
}

// Readers that share a stream, with the stream's own reads between them,
// each taking its turn at random: each gives the records that the stream
// holds next, the ones its copying read gives in that order, and tells
// truly which may hold an occurrence, though the others have moved the
// stream, also past buffers' ends, since its last record.
TEST(RecordReader, ReadersSharingAStreamGiveTheRecordsItHoldsNext) {
    test::TempTree tree;
    std::mt19937 rng(13);
    std::string bytes;
    const char* pieces[] = {"x", "yy", "an ab here", "\n", "\n", "\r\n", "\r", "a line of some length"};
    while (bytes.size() < 300000) bytes += pieces[rng() % std::size(pieces)];
    tree.write("in.txt", bytes);
    const dalk::Change change("ab", "");
    for (int limit : {8, 8000}) {
        SCOPED_TRACE(limit);
        const Records copied = copied_records("IN.TXT", limit);
        dos::Stream* s = dos::fopen("IN.TXT", "r");
        ASSERT_NE(s, nullptr);
        std::vector<char> bufs[2] = {std::vector<char>(size_t(limit)), std::vector<char>(size_t(limit))};
        dalk::RecordReader readers[2] = {{s, bufs[0].data(), limit}, {s, bufs[1].data(), limit}};
        for (dalk::RecordReader& r : readers) r.search_ahead(change, false);
        size_t at = 0;  // the next record of the copying read
        auto holds = [](std::string_view r) { return r.find("ab") != std::string_view::npos; };
        for (;;) {
            ASSERT_LE(at, copied.size());
            dalk::RecordReader& reader = readers[rng() % 2];
            const char* text;
            size_t n;
            switch (rng() % 4) {
            case 0:  // the stream itself
                if (int got = dos::fgets_len(bufs[0].data(), limit, s)) {
                    ASSERT_LT(at, copied.size());
                    EXPECT_EQ(std::string_view(bufs[0].data(), size_t(got)), copied[at++]);
                }
                continue;
            case 1:
                if (long k = reader.take_span(true, &text, &n)) {
                    std::string_view span(text, n);
                    for (; k > 0; --k) {
                        const size_t lf = span.find('\n');
                        ASSERT_LT(at, copied.size());
                        EXPECT_EQ(span.substr(0, lf + 1), copied[at]);
                        EXPECT_FALSE(holds(copied[at++]));
                        span.remove_prefix(lf + 1);
                    }
                    EXPECT_TRUE(span.empty());
                }
                continue;
            case 2:
                for (long k = reader.take_holding(); k > 0; --k) {
                    ASSERT_LT(at, copied.size());
                    EXPECT_TRUE(holds(copied[at++]));
                }
                continue;
            }
            const int got = reader.next(&text);
            if (got == 0) break;
            ASSERT_LT(at, copied.size());
            const std::string_view record(text, size_t(got));
            EXPECT_EQ(record, copied[at]) << "record " << at;
            EXPECT_TRUE(reader.may_hold() || !holds(record)) << "record " << at;
            ++at;
        }
        EXPECT_EQ(at, copied.size());
        EXPECT_EQ(dos::ferror(s), 0);
        dos::fclose(s);
    }
}

// A stream sought back under a reader: the reader gives the records again
// from there as it gave them the first time, its search ahead looked for
// anew before the place where it last looked (a record before it holds an
// occurrence), and in a binary stream whose CR-LF pairs it kept, from the
// file's bytes rather than the ones it turned into LFs in place.
TEST(RecordReader, AStreamSoughtBackGivesItsRecordsAgain) {
    test::TempTree tree;
    tree.write("in.txt", "x ab\r\nplain\r\nplain too\r\nab at last\r\n");
    const dalk::Change change("ab", "");
    for (bool keep_crs : {false, true}) {
        SCOPED_TRACE(keep_crs);
        dos::Stream* s = dos::fopen("IN.TXT", keep_crs ? "rb" : "r");
        ASSERT_NE(s, nullptr);
        char buf[8000];
        dalk::RecordReader reader(s, buf, 8000, keep_crs);
        reader.search_ahead(change, false);
        // Up to count records, each with what the reader tells of it.
        auto records = [&](size_t count) {
            std::vector<std::string> out;
            const char* text;
            while (out.size() < count)
                if (int n = reader.next(&text))
                    out.push_back(std::string(text, size_t(n)) + (reader.may_hold() ? " may hold" : "") +
                                  (reader.ended_crlf() ? " crlf" : ""));
                else
                    break;
            return out;
        };
        const std::vector<std::string> all = {"x ab\n may hold crlf", "plain\n crlf", "plain too\n crlf",
                                              "ab at last\n may hold crlf"};
        // Back from within the buffer, which still holds the records read.
        EXPECT_EQ(records(3), std::vector<std::string>(all.begin(), all.begin() + 3));
        ASSERT_EQ(dos::fseek(s, 0), 0);
        EXPECT_EQ(records(9), all);
        dos::fclose(s);
    }
}

// With CR-LF pairs kept (a binary stream), a record holds at most limit - 1
// characters, a CR-LF pair that ends it counted as the one LF it is given
// as: a line of limit - 2 characters and its pair is one record wherever
// it lies, whole in the buffer or over the buffer's end, its pair too; one
// copied into the buffer is terminated there.
TEST(RecordReader, AKeptCrLfPairEndsARecordOfTheLimitWhereverItLies) {
    test::TempTree tree;
    const size_t block = 1 << 16;
    for (int limit : {2, 6, 8000}) {
        const std::string line = std::string(size_t(limit - 2), 'x') + "\r\n";
        // Where the line begins: in the first buffer, or so that its pair,
        // its CR, or its last characters lie in the next one.
        for (size_t before_end : {block, line.size(), size_t(2), size_t(1), line.size() + 1}) {
            SCOPED_TRACE(std::to_string(limit) + ", " + std::to_string(before_end) + " bytes before the end");
            std::string filler(block - before_end, 'f');
            if (!filler.empty()) filler.back() = '\n';
            tree.write("in.txt", filler + line + "after\n");
            dos::Stream* s = dos::fopen("IN.TXT", "rb");
            ASSERT_NE(s, nullptr);
            std::vector<char> buf(static_cast<size_t>(limit));
            dalk::RecordReader reader(s, buf.data(), limit, true);
            std::vector<std::string> records;
            const char* text;
            while (int n = reader.next(&text)) {
                records.push_back(std::string(text, size_t(n)) + (reader.ended_crlf() ? " crlf" : ""));
                if (text == buf.data()) {
                    EXPECT_EQ(text[n], '\0') << "terminated";
                }
            }
            dos::fclose(s);
            auto it = std::find(records.begin(), records.end(), line.substr(0, line.size() - 2) + "\n crlf");
            EXPECT_NE(it, records.end()) << ::testing::PrintToString(records);
        }
    }
}

// A search string with a line end is never run ahead: the text mode
// changes what such a string finds ("o\n" stands in no file's bytes here,
// but in both records), so every record may hold it.
TEST(RecordReader, NoSearchAheadForAStringWithALineEnd) {
    test::TempTree tree;
    tree.write("in.txt", "one\r\ntwo\r\n");
    dos::Stream* s = dos::fopen("IN.TXT", "r");
    ASSERT_NE(s, nullptr);
    const dalk::Change change("o\n", "");
    char buf[8001];
    dalk::RecordReader reader(s, buf, 8000);
    reader.search_ahead(change, false);
    const char* text;
    while (reader.next(&text)) EXPECT_TRUE(reader.may_hold());
    dos::fclose(s);
}

}  // namespace

namespace {
// What the text rules drop of bytes besides the CR of each CR-LF pair:
// the model of dos::ftext_dropped.
int dropped_by_the_rules(const std::string& bytes) {
    const size_t z = bytes.find('\x1A');
    const std::string text = bytes.substr(0, z);
    for (size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', cr + 1))
        if (cr + 1 == text.size() || text[cr + 1] != '\n') return dos::TEXT_LONE_CR;
    if (z != std::string::npos && bytes.find_first_not_of('\x1A', z) != std::string::npos) return dos::TEXT_AFTER_CTRL_Z;
    return 0;
}
}  // namespace

// Records given in place, in spans or copied: whichever way the reader
// takes them, the stream sees every CR that the text mode drops, so that
// once the file is read it tells whether a rewrite would lose bytes.
TEST(RecordReader, TheStreamTellsWhatTheRecordsLeftOut) {
    test::TempTree tree;
    std::mt19937 rng(13);
    auto random_text = [&](const char* alphabet, size_t size) {
        std::string text;
        const size_t n = std::strlen(alphabet);
        while (text.size() < size) text.push_back(alphabet[rng() % n]);
        return text;
    };
    std::string pairs;  // CR-LF lines of every length, none of them lone
    while (pairs.size() < 200000) pairs += std::string(rng() % 120, 'p') + (rng() % 3 ? "ab\r\n" : "\n");
    const size_t block = 1 << 16;
    const std::string cases[] = {
        pairs,
        pairs + "\x1A",
        pairs + "\x1A\x1A\x1A",
        pairs + "\x1A\n",
        pairs.substr(0, 150000) + "\r" + pairs.substr(150000),
        pairs + "\r",
        random_text("abc \r\n\n", 150000),
        std::string(block - 1, 'q') + "\r\n" + pairs,
        std::string(block - 1, 'q') + "\rq" + pairs,
        pairs.substr(0, 100000) + "\x1A" + random_text("\x1A\x1A\x1A.", 1000),
    };
    const dalk::Change change("ab", "");
    for (const std::string& bytes : cases) {
        tree.write("in.txt", bytes);
        for (bool spans : {false, true}) {
            dos::Stream* s = dos::fopen("IN.TXT", "r");
            ASSERT_NE(s, nullptr);
            char buf[8000];
            dalk::RecordReader reader(s, buf, sizeof buf);
            if (spans) reader.search_ahead(change, false);
            for (;;) {
                const char* text;
                size_t n;
                if (spans && reader.take_span(true, &text, &n)) continue;
                if (reader.next(&text) == 0) break;
            }
            EXPECT_EQ(dos::ftext_dropped(s), dropped_by_the_rules(bytes))
                << (spans ? "with spans, " : "") << bytes.size() << " bytes, case " << &bytes - cases;
            dos::fclose(s);
        }
    }
}
