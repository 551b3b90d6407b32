// Text and binary streams byte for byte, write failures, read-only files,
// the work file's exclusive creation, and the other file services.
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <fstream>
#include <functional>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dos/dos.h"
#include "dos/stream.h"
#include "support/temp_tree.h"

namespace {

class DosStream : public ::testing::Test {
protected:
    test::TempTree tree;

    // Every record fgets gives with the limit.
    std::vector<std::string> records(const char* dos_name, int limit) {
        std::vector<std::string> out;
        dos::Stream* s = dos::fopen(dos_name, "r");
        EXPECT_NE(s, nullptr) << dos_name;
        if (!s) return out;
        std::vector<char> buf(size_t(limit) + 1);
        while (dos::fgets(buf.data(), limit, s)) out.emplace_back(buf.data());
        EXPECT_EQ(dos::ferror(s), 0);
        EXPECT_EQ(dos::fclose(s), 0);
        return out;
    }

    std::string write_text(const char* mode, const std::string& text) {
        dos::Stream* s = dos::fopen("OUT.TXT", mode);
        EXPECT_NE(s, nullptr);
        if (!s) return "<none>";
        EXPECT_EQ(dos::fwrite_text(text.data(), text.size(), s), 0);
        EXPECT_EQ(dos::fclose(s), 0);
        return tree.read("OUT.TXT");
    }
};

using Records = std::vector<std::string>;

TEST_F(DosStream, TextReading) {
    struct Case {
        std::string bytes;
        Records records;
    } cases[] = {
        {"a\r\nb\r\n", {"a\n", "b\n"}},
        {"one\ntwo", {"one\n", "two"}},           // a last line without LF
        {"x\ry\r\r\nz\r", {"xy\n", "z"}},          // every CR dropped, lone ones too
        {"ab\x1A" "cd\nef\n", {"ab"}},             // Ctrl-Z ends the text
        {"ab\n\x1A\n", {"ab\n"}},
        {"\x1A", {}},
        {"\r\r\r", {}},                             // nothing but CRs: no record
        {"", {}},
        {"\n\n", {"\n", "\n"}},
        {std::string("a\0b\n", 4), {"a"}},          // NUL ends the text of its record
    };
    for (const Case& c : cases) {
        tree.write("in.txt", c.bytes);
        EXPECT_EQ(records("IN.TXT", 8000), c.records) << testing::PrintToString(c.bytes);
    }
}

// What the text mode dropped besides the CR of each CR-LF pair, once a
// file has been read to the end of its text: a lone CR, or bytes other than
// Ctrl-Z after the first Ctrl-Z; at the edges of the stream's 64 KiB
// buffer too. A binary stream drops nothing.
TEST_F(DosStream, TellsWhatTheTextModeDropped) {
    const std::string full(65535, 'a');  // a CR after it ends the first buffer
    struct Case {
        std::string bytes;
        int dropped;
    } cases[] = {
        {"a\r\nb\r\n", 0},
        {"a\nb", 0},
        {"", 0},
        {"a\rb\n", dos::TEXT_LONE_CR},
        {"a\r", dos::TEXT_LONE_CR},
        {"a\r\r\n", dos::TEXT_LONE_CR},
        {"a\r\x1a", dos::TEXT_LONE_CR},
        {"ab\x1a", 0},
        {"ab\r\n\x1a\x1a\x1a\x1a", 0},
        {"ab\x1a\n", dos::TEXT_AFTER_CTRL_Z},
        {"\x89PNG\r\n\x1a\n\0\0", dos::TEXT_AFTER_CTRL_Z},
        {"ab\x1a\x1a\x1a" "c", dos::TEXT_AFTER_CTRL_Z},
        {"ab\x1a\r", dos::TEXT_AFTER_CTRL_Z},  // a CR after the end is never read, but lost
        {full + "\r\nb", 0},
        {full + "\rb", dos::TEXT_LONE_CR},
        {full + "\r", dos::TEXT_LONE_CR},
        {full + "\r\x1a", dos::TEXT_LONE_CR},
        {full + "\x1a" + std::string(100000, '\x1a'), 0},
        {full + "\x1a" + std::string(100000, '\x1a') + "x", dos::TEXT_AFTER_CTRL_Z},
        {"ab\x1a" + std::string(200000, '\x1a') + "\x1ax", dos::TEXT_AFTER_CTRL_Z},
    };
    char buf[8000];
    for (const Case& c : cases) {
        tree.write("in.txt", c.bytes);
        for (const char* mode : {"r", "rb"}) {
            dos::Stream* s = dos::fopen("IN.TXT", mode);
            ASSERT_NE(s, nullptr);
            while (dos::fgets(buf, sizeof buf, s)) {
            }
            EXPECT_EQ(dos::ftext_dropped(s), mode[1] ? 0 : c.dropped)
                << mode << " " << testing::PrintToString(c.bytes.substr(c.bytes.size() > 20 ? c.bytes.size() - 20 : 0));
            dos::fclose(s);
        }
    }
}

TEST_F(DosStream, CtrlZIsSticky) {
    tree.write("in.txt", "a\nb\x1A" "c\nd\n");
    dos::Stream* s = dos::fopen("IN.TXT", "r");
    char buf[100];
    ASSERT_STREQ(dos::fgets(buf, 100, s), "a\n");
    ASSERT_STREQ(dos::fgets(buf, 100, s), "b");
    EXPECT_EQ(dos::fgets(buf, 100, s), nullptr);
    EXPECT_EQ(dos::fgets(buf, 100, s), nullptr);
    EXPECT_EQ(dos::ferror(s), 0);
    dos::fclose(s);
}

TEST_F(DosStream, LongLineInPiecesOfTheLimit) {
    std::string line;
    for (int i = 0; i < 20000; ++i) line.push_back(char('a' + i % 26));
    tree.write("in.txt", line + "\r\nnext\r\n");
    Records got = records("IN.TXT", 8000);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], line.substr(0, 7999));
    EXPECT_EQ(got[1], line.substr(7999, 7999));
    EXPECT_EQ(got[2], line.substr(15998) + "\n");
    EXPECT_EQ(got[3], "next\n");
}

TEST_F(DosStream, LimitsOfFgets) {
    tree.write("in.txt", "abc\n");
    dos::Stream* s = dos::fopen("IN.TXT", "r");
    char buf[8] = "#######";
    EXPECT_EQ(dos::fgets(buf, 1, s), buf);  // room for the terminator alone
    EXPECT_STREQ(buf, "");
    EXPECT_STREQ(dos::fgets(buf, 2, s), "a");
    EXPECT_STREQ(dos::fgets(buf, 3, s), "bc");
    EXPECT_STREQ(dos::fgets(buf, 3, s), "\n");
    EXPECT_EQ(dos::fgets(buf, 3, s), nullptr);
    dos::fclose(s);
}

// Random text across many buffer boundaries, read in small and large pieces.
TEST_F(DosStream, LargeTextMatchesItsBytes) {
    std::mt19937 rng(7);
    std::string bytes;
    const char alphabet[] = "abc \t\r\r\n\n\n\x7f\xe9";
    while (bytes.size() < 600000) bytes.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
    tree.write("in.txt", bytes + "\x1A" "tail");
    std::string expected;
    for (char c : bytes)
        if (c != '\r') expected.push_back(c);
    for (int limit : {2, 7, 8000}) {
        std::string joined;
        for (const std::string& r : records("IN.TXT", limit)) {
            EXPECT_LE(r.size(), size_t(limit - 1));
            joined += r;
        }
        EXPECT_TRUE(joined == expected) << "limit " << limit;
    }
}

// What a read stream holds buffered is the file's bytes as they stand,
// up to the first Ctrl-Z; bytes skipped count as read, and a seek reads
// the file anew even where they were changed in place.
TEST_F(DosStream, PeekAndSkipTheBufferedBytes) {
    tree.write("in.txt", "first\r\nsecond\r\n\x1A" "after");
    dos::Stream* s = dos::fopen("IN.TXT", "r");
    ASSERT_NE(s, nullptr);
    dos::Buffered b = dos::fpeek(s);
    ASSERT_EQ(std::string(b.begin, size_t(b.end - b.begin)), "first\r\nsecond\r\n");
    EXPECT_EQ(b.at, 0);
    b.begin[5] = '\n';  // a reader turns a CR-LF pair into its LF in place
    dos::fskip(s, 7);
    b = dos::fpeek(s);
    EXPECT_EQ(std::string(b.begin, size_t(b.end - b.begin)), "second\r\n");
    EXPECT_EQ(b.at, 7);
    char buf[100];
    EXPECT_STREQ(dos::fgets(buf, 100, s), "second\n");
    b = dos::fpeek(s);
    EXPECT_EQ(b.begin, b.end);  // the Ctrl-Z ends the text
    EXPECT_EQ(dos::fgets(buf, 100, s), nullptr);
    ASSERT_EQ(dos::fseek(s, 0), 0);
    EXPECT_STREQ(dos::fgets(buf, 100, s), "first\n");
    dos::fclose(s);

    tree.write("empty.txt", "");
    s = dos::fopen("EMPTY.TXT", "r");
    ASSERT_NE(s, nullptr);
    b = dos::fpeek(s);
    EXPECT_EQ(b.begin, b.end);
    EXPECT_EQ(dos::fgets(buf, 100, s), nullptr);
    EXPECT_EQ(dos::ferror(s), 0);
    dos::fclose(s);
}

// A view that its caller keeps stays current while only fskip through it
// moves the stream, and stops being so at any other read, skip, seek or
// filling of the buffer; a binary stream sought back over bytes its caller
// changed in place gives the file's bytes.
TEST_F(DosStream, AKeptViewIsCurrentUntilTheStreamMovesWithoutIt) {
    tree.write("in.txt", "one\r\ntwo\r\nthree\r\n");
    char buf[100];
    struct Move {
        const char* what;
        std::function<void(dos::Stream*)> move;
    };
    const Move moves[] = {
        {"fgets", [&](dos::Stream* s) { dos::fgets(buf, 100, s); }},
        {"fskip", [](dos::Stream* s) { dos::fskip(s, 1); }},
        {"fseek", [](dos::Stream* s) { dos::fseek(s, 5); }},
        {"fread", [&](dos::Stream* s) { dos::fread(buf, 1, 1, s); }},
    };
    for (const char* mode : {"r", "rb"}) {
        for (const Move& m : moves) {
            SCOPED_TRACE(std::string(mode) + " " + m.what);
            dos::Stream* s = dos::fopen("IN.TXT", mode);
            ASSERT_NE(s, nullptr);
            dos::Buffered view = dos::fpeek(s);
            EXPECT_TRUE(view.current());
            view.begin[3] = '\n';  // a reader turns a CR-LF pair into its LF in place
            dos::fskip(s, view, 5);
            EXPECT_TRUE(view.current());
            EXPECT_EQ(view.at, 5);
            EXPECT_EQ(std::string(view.begin, 5), "two\r\n");
            m.move(s);
            EXPECT_FALSE(view.current());
            dos::fclose(s);
        }
        dos::Stream* s = dos::fopen("IN.TXT", mode);
        ASSERT_NE(s, nullptr);
        dos::Buffered view = dos::fpeek(s);
        view.begin[3] = '\n';
        dos::fskip(s, view, 5);
        ASSERT_EQ(dos::fseek(s, 0), 0);
        EXPECT_STREQ(dos::fgets(buf, 100, s), std::string_view(mode) == "rb" ? "one\r\n" : "one\n");
        dos::fclose(s);
    }
    dos::Buffered none{};
    EXPECT_FALSE(none.current());
}

TEST_F(DosStream, TextWriting) {
    EXPECT_EQ(write_text("w", "a\nb\n\nc"), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(write_text("w", std::string("x\0y\n", 4)), std::string("x\0y\r\n", 5));
    EXPECT_EQ(write_text("at", "more\n"), std::string("x\0y\r\nmore\r\n", 11));
    std::string big;
    for (int i = 0; i < 50000; ++i) big += "line " + std::to_string(i) + "\n";
    std::string expected;
    for (char c : big) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(write_text("w", big) == expected);

    // LFs at every place of a copy's steps, from a run of empty lines to
    // long lines, over several buffers: written at once and in pieces of
    // any size.
    std::mt19937 rng(5);
    for (unsigned density : {1u, 3u, 17u, 400u}) {
        std::string text, want;
        while (text.size() < 150000) {
            const char c = rng() % density == 0 ? '\n' : char('a' + rng() % 26);
            text += c;
            want += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        EXPECT_TRUE(write_text("w", text) == want) << density;
        dos::Stream* s = dos::fopen("OUT.TXT", "w");
        for (size_t at = 0; at < text.size();) {
            const size_t n = std::min(text.size() - at, size_t(rng() % 3000));
            EXPECT_EQ(dos::fwrite_text(text.data() + at, n, s), 0);
            at += n;
        }
        EXPECT_EQ(dos::fclose(s), 0);
        EXPECT_TRUE(tree.read("OUT.TXT") == want) << density << " in pieces";
    }

    // Lines written as lines, of lengths that meet the buffer's end at
    // every place (the CR-LF pair whole before it, split by it, after it).
    dos::Stream* s = dos::fopen("OUT.TXT", "w");
    std::string as_lines;
    for (int i = 0; as_lines.size() < 300000; ++i) {
        std::string line(size_t(i % 97), char('a' + i % 26));
        line += '\n';
        EXPECT_EQ(dos::fwrite_line(line.data(), line.size(), s), 0);
        as_lines += line.substr(0, line.size() - 1) + "\r\n";
    }
    EXPECT_EQ(dos::fwrite_line("no end", 6, s), 0);
    EXPECT_EQ(dos::fclose(s), 0);
    EXPECT_TRUE(tree.read("OUT.TXT") == as_lines + "no end");

    s = dos::fopen("OUT.TXT", "w");
    EXPECT_EQ(dos::fprintf(s, "%s %d\n", "count", 42), 9);
    std::string long_record(10000, 'r');
    EXPECT_EQ(dos::fprintf(s, "To: %s\n", long_record.c_str()), 10005);
    EXPECT_GE(dos::fputs("end\n", s), 0);
    EXPECT_EQ(dos::fclose(s), 0);
    EXPECT_EQ(tree.read("OUT.TXT"), "count 42\r\nTo: " + long_record + "\r\nend\r\n");
}

TEST_F(DosStream, FailedWritesAreReported) {
    int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    struct stat st;
    fstat(fd, &st);
    dos::detail::Mode text_write;
    ASSERT_TRUE(dos::detail::parse_mode("w", text_write));
    // A small write waits in the buffer: closing reports its failure.
    dos::Stream* s = dos::detail::make_stream(fd, text_write, st);
    EXPECT_GE(dos::fputs("short\n", s), 0);
    EXPECT_EQ(dos::fclose(s), EOF);
    // A large one fails at once, and every write after it.
    s = dos::detail::make_stream(open("/dev/full", O_WRONLY), text_write, st);
    std::string big(200000, 'x');
    EXPECT_EQ(dos::fputs(big.c_str(), s), EOF);
    EXPECT_NE(dos::ferror(s), 0);
    EXPECT_EQ(dos::fputs("a", s), EOF);
    EXPECT_EQ(dos::fprintf(s, "%d", 1), EOF);
    EXPECT_EQ(dos::fclose(s), EOF);
}

TEST_F(DosStream, ReadErrorIsNotTheEnd) {
    int fd = open(tree.path().c_str(), O_RDONLY | O_DIRECTORY);  // read(2) fails on it
    struct stat st;
    fstat(fd, &st);
    dos::detail::Mode text_read;
    dos::detail::parse_mode("r", text_read);
    dos::Stream* s = dos::detail::make_stream(fd, text_read, st);
    char buf[10];
    EXPECT_EQ(dos::fgets(buf, 10, s), nullptr);
    EXPECT_NE(dos::ferror(s), 0);
    dos::fclose(s);
}

TEST_F(DosStream, WriteEmptiesTheFileInPlace) {
    tree.write("keep.txt", "old content", 0640);
    ASSERT_EQ(link(tree.host("keep.txt").c_str(), tree.host("other").c_str()), 0);
    struct stat before, after;
    stat(tree.host("keep.txt").c_str(), &before);
    dos::Stream* s = dos::fopen("KEEP.TXT", "w");
    ASSERT_NE(s, nullptr);
    dos::fputs("new\n", s);
    EXPECT_EQ(dos::fclose(s), 0);
    stat(tree.host("keep.txt").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(tree.read("other"), "new\r\n");
}

TEST_F(DosStream, CreatesUnderTheUpperCaseName) {
    mode_t old = umask(027);
    dos::Stream* s = dos::fopen("new.txt", "w");
    ASSERT_NE(s, nullptr);
    dos::fclose(s);
    struct stat st;
    ASSERT_EQ(stat(tree.host("NEW.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    s = dos::fopen("LOG.TXT", "at");
    ASSERT_NE(s, nullptr);
    dos::fclose(s);
    EXPECT_EQ(stat(tree.host("LOG.TXT").c_str(), &st), 0);
    umask(old);
    // Seen at once by searches, and gone from them once deleted.
    EXPECT_EQ(test::names(test::search("*.TXT", 0)), (std::vector<std::string>{"LOG.TXT", "NEW.TXT"}));
    EXPECT_EQ(dos::unlink("NEW.TXT"), 0);
    EXPECT_EQ(test::names(test::search("*.TXT", 0)), (std::vector<std::string>{"LOG.TXT"}));
    // Only a valid 8.3 name can be created.
    EXPECT_EQ(dos::fopen("TOOLONGNAME.TXT", "w"), nullptr);
    EXPECT_EQ(dos::fopen("A+B.TXT", "w"), nullptr);
    EXPECT_EQ(dos::fopen("MISSING.TXT", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

// The tests run as root, for whom every file is writable: the attribute
// alone must refuse.
TEST_F(DosStream, ReadOnlyFilesAreNeverWritten) {
    tree.write("ro.txt", "keep\n", 0444);
    for (const char* mode : {"w", "at", "wx"}) {
        errno = 0;
        EXPECT_EQ(dos::fopen("RO.TXT", mode), nullptr) << mode;
        EXPECT_EQ(errno, EACCES) << mode;
    }
    EXPECT_EQ(dos::unlink("RO.TXT"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(tree.read("ro.txt"), "keep\n");
    EXPECT_EQ(test::read_dos("RO.TXT", "r"), "keep\n");
}

TEST_F(DosStream, WorkFileIsCreatedExclusivelyAndPrivately) {
    tree.write("victim", "precious");
    // A left-over of an earlier run is replaced.
    tree.write("DALK.TMP", "left over", 0644);
    dos::Stream* s = dos::fopen("DALK.TMP", "wx");
    ASSERT_NE(s, nullptr);
    dos::fputs("fresh\n", s);
    EXPECT_EQ(dos::fclose(s), 0);
    struct stat st;
    ASSERT_EQ(stat(tree.host("DALK.TMP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(tree.read("DALK.TMP"), "fresh\r\n");
    // A planted link is refused, and what it points at stays untouched.
    ASSERT_EQ(::unlink(tree.host("DALK.TMP").c_str()), 0);
    ASSERT_EQ(symlink("victim", tree.host("DALK.TMP").c_str()), 0);
    EXPECT_EQ(dos::fopen("DALK.TMP", "wx"), nullptr);
    EXPECT_EQ(dos::fopen("DALK.TMP", "w"), nullptr);
    EXPECT_EQ(tree.read("victim"), "precious");
    // So is a directory of that name.
    ASSERT_EQ(::unlink(tree.host("DALK.TMP").c_str()), 0);
    tree.mkdir("dalk.tmp");
    EXPECT_EQ(dos::fopen("DALK.TMP", "wx"), nullptr);
}

TEST_F(DosStream, BinaryReadingAndPositions) {
    std::string bytes = "*I\r\nindex\x1A\r\n";
    for (int i = 0; i < 100000; ++i) bytes.push_back(char(i % 251));
    tree.write("dalk.hlp", bytes);
    dos::Stream* s = dos::fopen("DALK.HLP", "rb");
    ASSERT_NE(s, nullptr);
    char buf[100];
    EXPECT_STREQ(dos::fgets(buf, 80, s), "*I\r\n");  // no translation in binary mode
    EXPECT_EQ(dos::ftell(s), 4);
    EXPECT_EQ(dos::fread(buf, 1, 8, s), 8u);
    EXPECT_EQ(std::string(buf, 8), "index\x1A\r\n");
    ASSERT_EQ(dos::fseek(s, 99000), 0);
    EXPECT_EQ(dos::ftell(s), 99000);
    EXPECT_EQ(dos::fread(buf, 4, 2, s), 2u);
    EXPECT_EQ(std::string(buf, 8), bytes.substr(99000, 8));
    ASSERT_EQ(dos::fseek(s, 2), 0);
    EXPECT_STREQ(dos::fgets(buf, 80, s), "\r\n");
    ASSERT_EQ(dos::fseek(s, long(bytes.size()) - 3), 0);
    EXPECT_EQ(dos::fread(buf, 2, 2, s), 1u);  // whole items only
    dos::fclose(s);
    int handle = -1;
    EXPECT_EQ(dos::_dos_open("DALK.HLP", 1, &handle), 0);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(dos::_dos_close(handle), 0);
    EXPECT_NE(dos::_dos_open("NONE.HLP", 1, &handle), 0);
}

// A rewrite empties only the file read, as it was read: never another file
// under the name, a changed one, or a new one.
TEST_F(DosStream, RewriteOnlyTheFileAsItWasRead) {
    struct Case {
        const char* name;
        std::function<void()> change;  // made after the read
        int error;                     // 0: the rewrite goes ahead
        const char* left;              // the file afterwards; null: none
    };
    const Case cases[] = {
        {"unchanged", [] {}, 0, "new"},
        {"gone", [&] { unlink(tree.host("a.txt").c_str()); }, ENOENT, nullptr},
        {"grown", [&] { std::ofstream(tree.host("a.txt"), std::ios::app) << " and more"; }, EBUSY,
         "old and more"},
        {"another file", [&] {
             tree.write("b.txt", "bbb");
             rename(tree.host("b.txt").c_str(), tree.host("a.txt").c_str());
         }, EBUSY, "bbb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.write("a.txt", "old");
        struct stat before;
        stat(tree.host("a.txt").c_str(), &before);
        dos::Stream* in = dos::fopen("A.TXT", "r");
        ASSERT_NE(in, nullptr);
        const dos::FileStamp stamp = dos::fstamp(in);
        dos::fclose(in);
        c.change();
        errno = 0;
        dos::Stream* out = dos::frewrite("A.TXT", "wb", stamp);
        EXPECT_EQ(out == nullptr ? errno : 0, c.error);
        if (out) {
            EXPECT_EQ(test::read_dos("A.TXT"), "old");  // emptied only when asked
            EXPECT_EQ(dos::fempty(out), 0);
            EXPECT_EQ(dos::fputs("new", out), 0);
            EXPECT_EQ(dos::fclose(out), 0);
            struct stat after;
            stat(tree.host("a.txt").c_str(), &after);
            EXPECT_EQ(after.st_ino, before.st_ino);  // emptied in place
        }
        EXPECT_EQ(test::read_dos("A.TXT"), c.left ? c.left : "<none>");
    }
}

// A file against bytes in memory: what its stream still buffers counts,
// and a file that is longer, shorter or different in any block is told.
TEST_F(DosStream, CompareWithBytes) {
    std::string text(200000, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 23);
    struct Case {
        const char* name;
        std::string file;   // written at once
        std::string extra;  // written after it, still in the buffer
        int result;
    } cases[] = {
        {"the same", text, "", 0},
        {"the end still buffered", text.substr(0, 150000), text.substr(150000), 0},
        {"empty", "", "", 1},
        {"shorter", text.substr(0, text.size() - 1), "", 1},
        {"longer", text + "y", "", 1},
        {"a byte in the last block", text.substr(0, 199999) + "!", "", 1},
        {"a byte in the first block", "!" + text.substr(1), "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.write("a.txt", "old");
        dos::Stream* in = dos::fopen("A.TXT", "r");
        ASSERT_NE(in, nullptr);
        const dos::FileStamp stamp = dos::fstamp(in);
        dos::fclose(in);
        dos::Stream* out = dos::frewrite("A.TXT", "wb", stamp);  // read back as it is written
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(dos::fempty(out), 0);
        EXPECT_EQ(dos::fwrite_text(c.file.data(), c.file.size(), out), 0);
        EXPECT_EQ(dos::fwrite_text(c.extra.data(), c.extra.size(), out), 0);
        EXPECT_EQ(dos::fcompare_bytes(out, text.data(), text.size()), c.result);
        EXPECT_EQ(dos::fclose(out), 0);
    }
}

// A write stream in a lent buffer writes its content out at its close,
// and tells whether the buffer still holds all of it from the start.
TEST_F(DosStream, WritingInALentBuffer) {
    constexpr size_t size = 1 << 17;
    static char lent[size];
    const std::string line = "a line of text\n";
    struct Case {
        const char* name;
        size_t lines;
        bool in_buffer;
    } cases[] = {
        {"none", 0, true},
        {"a few", 3, true},
        {"more than the pool's 64 KiB", 6000, true},
        {"more than the buffer", 10000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = open(tree.host("lent.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        dos::detail::Mode mode;
        ASSERT_TRUE(dos::detail::parse_mode("w", mode));
        size_t held = 0;
        dos::Stream* s = dos::detail::make_stream(fd, mode, st, lent, size, &held);
        std::string expected;
        for (size_t i = 0; i < c.lines; ++i) {
            EXPECT_EQ(dos::fputs(line.c_str(), s), 0);
            expected += "a line of text\r\n";
        }
        EXPECT_EQ(held, SIZE_MAX);  // told at the close
        EXPECT_EQ(dos::fclose(s), 0);
        EXPECT_TRUE(tree.read("lent.txt") == expected);
        if (c.in_buffer) {
            ASSERT_EQ(held, expected.size());
            EXPECT_TRUE(std::string(lent, held) == expected);
        } else {
            EXPECT_EQ(held, SIZE_MAX);
        }
    }
}

TEST_F(DosStream, SameFileAndRename) {
    tree.write("a.txt", "a");
    tree.write("b.txt", "b");
    dos::Stream* s = dos::fopen("A.TXT", "r");
    dos::ffblk blk;
    ASSERT_EQ(dos::findfirst("A.TXT", &blk, 0), 0);
    EXPECT_TRUE(dos::same_file(s, &blk));
    ASSERT_EQ(dos::findfirst("B.TXT", &blk, 0), 0);
    EXPECT_FALSE(dos::same_file(s, &blk));
    dos::fclose(s);

    EXPECT_EQ(dos::rename("A.TXT", "B.TXT"), -1);  // never replaces
    EXPECT_EQ(errno, EACCES);
    tree.mkdir("sub");
    EXPECT_EQ(dos::rename("a.txt", "SUB\\c.txt"), 0);
    EXPECT_EQ(tree.read("sub/C.TXT"), "a");
    EXPECT_EQ(test::read_dos("A.TXT"), "<none>");
    EXPECT_EQ(dos::unlink("SUB"), -1);  // a directory is not deleted
    EXPECT_EQ(dos::unlink("NONE.TXT"), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(DosOwnPath, LeadsBackToTheProgram) {
    char path[128];
    ASSERT_TRUE(dos::own_path(path, sizeof path));
    EXPECT_EQ(std::string(path).substr(0, 3), "C:\\");
    for (const char* p = path; *p; ++p) EXPECT_FALSE(*p >= 'a' && *p <= 'z') << path;
    dos::ffblk blk;
    ASSERT_EQ(dos::findfirst(path, &blk, 0), 0) << path;
    struct stat exe;
    ASSERT_EQ(stat("/proc/self/exe", &exe), 0);
    EXPECT_EQ(blk.ff_ino, exe.st_ino);
    char tiny[4];
    EXPECT_FALSE(dos::own_path(tiny, sizeof tiny));
}

// Started through a symbolic link (as from a directory on PATH), the
// program still finds its own real file.
TEST(DosOwnPath, ThroughASymbolicLink) {
    test::TempTree tree;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    std::string link = tree.host("dalk");
    ASSERT_EQ(symlink(exe, link.c_str()), 0);
    pid_t child = fork();
    if (child == 0) {
        execl(link.c_str(), link.c_str(), "--gtest_filter=DosOwnPath.LeadsBackToTheProgram",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
