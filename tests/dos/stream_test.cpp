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

    // Every record fgets_view gives with the limit, and how many of them it
    // gave in place.
    std::vector<std::string> records_in_place(const char* dos_name, int limit, int& in_place) {
        std::vector<std::string> out;
        in_place = 0;
        dos::Stream* s = dos::fopen(dos_name, "r");
        EXPECT_NE(s, nullptr) << dos_name;
        if (!s) return out;
        std::vector<char> buf(size_t(limit) + 1);
        const char* text;
        while (int n = dos::fgets_view(&text, buf.data(), limit, s)) {
            if (text != buf.data()) ++in_place;
            out.emplace_back(text, size_t(n));
        }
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

// Records read in place are the records fgets copies, byte for byte, also
// where a line, a CR-LF pair or the limit meets the end of a buffer (the
// stream reads 64 KiB at a time), where a CR stands alone and where a
// Ctrl-Z ends the text in the middle of a buffer.
TEST_F(DosStream, RecordsReadInPlaceAreTheRecordsCopied) {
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
    };
    for (const std::string& bytes : cases) {
        tree.write("in.txt", bytes);
        // Small limits cut lines and CR-LF pairs everywhere.
        for (int limit : bytes == cases[0] ? std::vector<int>{2, 3, 8000} : std::vector<int>{8000}) {
            int in_place = 0;
            Records copied = records("IN.TXT", limit);
            EXPECT_TRUE(records_in_place("IN.TXT", limit, in_place) == copied)
                << "limit " << limit << ", " << bytes.size() << " bytes";
            EXPECT_GT(in_place, 0);
        }
    }
}

// The search run ahead over the buffer: a line read in place may hold an
// occurrence exactly when it holds one, and a line copied always may, also
// for occurrences that meet a buffer's end.
TEST_F(DosStream, TheSearchAheadTellsWhichRecordsMayHoldAnOccurrence) {
    std::mt19937 rng(5);
    std::string bytes;
    const char* pieces[] = {"ab", "c", " ", "\n", "\r\n", "\r", "abc", "xxxxxxxxxxxxxxxxxxxxxxxx"};
    while (bytes.size() < 300000) bytes += pieces[rng() % 8];
    tree.write("in.txt", bytes);
    dos::Stream* s = dos::fopen("IN.TXT", "r");
    ASSERT_NE(s, nullptr);
    dos::search_ahead(
        s,
        [](const char* from, const char* end, const void*) -> const char* {
            size_t at = std::string_view(from, size_t(end - from)).find("abc");
            return at == std::string_view::npos ? nullptr : from + at;
        },
        nullptr);
    char buf[8001];
    const char* text;
    int with = 0, without = 0;
    while (int n = dos::fgets_view(&text, buf, 8000, s)) {
        const bool holds = std::string_view(text, size_t(n)).find("abc") != std::string_view::npos;
        if (text != buf) {
            EXPECT_EQ(dos::may_hold(s), holds) << "record " << with + without + 1;
        } else {
            EXPECT_TRUE(dos::may_hold(s));
        }
        (holds ? with : without) += 1;
    }
    EXPECT_GT(with, 1000);
    EXPECT_GT(without, 1000);
    dos::fclose(s);
}

// A CR-LF line read in place is changed in the stream's buffer: a seek
// reads the file's own bytes again.
TEST_F(DosStream, SeekAfterReadingInPlace) {
    tree.write("in.txt", "first\r\nsecond\r\n");
    dos::Stream* s = dos::fopen("IN.TXT", "r");
    ASSERT_NE(s, nullptr);
    char buf[100];
    const char* text;
    ASSERT_EQ(dos::fgets_view(&text, buf, 100, s), 6);
    EXPECT_EQ(std::string(text, 6), "first\n");
    EXPECT_NE(text, buf);
    ASSERT_EQ(dos::fseek(s, 0), 0);
    EXPECT_STREQ(dos::fgets(buf, 100, s), "first\n");
    EXPECT_STREQ(dos::fgets(buf, 100, s), "second\n");
    dos::fclose(s);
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

    dos::Stream* s = dos::fopen("OUT.TXT", "w");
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
