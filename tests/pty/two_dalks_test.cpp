// Two DALK programs at work at the same time: in the same directory over
// the same tree, with different new strings, no file ever receives the
// other's content (nor another file's), and the second one cannot make its
// work file while the first holds it, and ends with its message; one in
// the other's tree, neither touches the other's files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "pty/command_run.h"
#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using pty::PROMPT;
using test::read_file;
using test::write_file;

std::string text_of(int lines, int seed) {
    std::string s;
    for (int i = 0; i < lines; ++i)
        s += "file " + std::to_string(seed) + " line " + std::to_string(i) + (i % 5 ? " plain\n" : " ABC here\n");
    return s;
}

}  // namespace

TEST(TwoDalks, NeitherWritesTheOthersContent) {
    test::ScratchDir scratch("dalk-two-");
    const fs::path& dir = scratch.path();
    std::map<std::string, std::string> files;
    for (int i = 0; i < 6; ++i) files["F" + std::to_string(i) + ".TXT"] = text_of(40000 + 5000 * i, i);
    for (const auto& [name, text] : files) write_file(dir / name, text);

    pty::Options o;
    o.cwd = dir.string();
    const std::string news[2] = {"AAAA", "BB"};
    std::unique_ptr<pty::Program> p[2];
    for (auto& program : p) {
        program = std::make_unique<pty::Program>(o);
        ASSERT_TRUE(pty::wait_for_form(*program)) << program->screen().text();
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pty::fill_form(*p[i], pty::replacing("ABC", news[i])));
    }
    int failed = 0;
    for (auto& program : p) {
        // No other box before the end: both runs' originals are in the
        // one undo journal of their user.
        ASSERT_TRUE(program->wait_until([&] { return program->screen().contains(PROMPT); }, 30000))
            << program->screen().text();
        ASSERT_TRUE(program->screen().contains("Unable to create: DALK.TMP") ||
                    program->screen().contains("Operation completed"))
            << program->screen().text();
        if (program->screen().contains("Unable to create: DALK.TMP")) {
            ++failed;
            program->send_key("Enter");
            EXPECT_EQ(program->wait_exit(), 1);
        } else {
            program->send_key("Enter");
            ASSERT_TRUE(pty::wait_for_form(*program)) << program->screen().text();
            program->send_key("ESC");
            EXPECT_EQ(program->wait_exit(), 0);
        }
    }
    EXPECT_LE(failed, 1);
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        const std::string now = read_file(dir / name);
        EXPECT_TRUE(now == text || now == pty::replaced(text, "ABC", news[0]) || now == pty::replaced(text, "ABC", news[1]))
            << now.size() << " bytes";
    }
    EXPECT_FALSE(fs::exists(dir / "DALK.TMP"));
}

// A DALK runs Replace over a tree in which another DALK, started in a
// sub-directory, holds its work file and its record (it waits in a box
// between two files): the outer run passes over both, however their
// contents match, and leaves them byte for byte as they were.
TEST(TwoDalks, NeitherTouchesTheOthersWorkFilesInItsTree) {
    test::ScratchDir scratch("dalk-nested-");
    const fs::path& dir = scratch.path();
    const fs::path sub = dir / "SUB";
    fs::create_directory(sub);
    write_file(sub / "A.TXT", "ABC DALK\n");
    write_file(sub / "B.DAT", "\x01\x02 binary\n");

    pty::Options o;
    o.cwd = sub.string();
    pty::Program inner(o);
    ASSERT_TRUE(inner.wait_for_text("[ESC]=Exit"));
    pty::Entries e = pty::replacing("ABC", "XYZ");
    e.specs = {"*.*"};
    ASSERT_TRUE(pty::fill_form(inner, e));
    ASSERT_TRUE(inner.wait_for_text("File appears to be binary", 10000)) << inner.screen().text();
    const std::string work = read_file(sub / "DALK.TMP"), record = read_file(sub / "DALK.REC");
    ASSERT_NE(work.find("DALK"), std::string::npos);
    EXPECT_NE(record.find("DALK"), std::string::npos);

    pty::Finished outer = pty::run_command(
        {"--run", "--spec=*.*", "--search=DALK", "--new=LKAD", "--action=replace", "--audit=DALK.LOG"}, dir);
    EXPECT_EQ(outer.code, 0) << outer.err;
    EXPECT_EQ(outer.err, "dalk: File appears to be binary and cannot be processed: SUB\\B.DAT\n");
    EXPECT_EQ(read_file(sub / "DALK.TMP"), work);
    EXPECT_EQ(read_file(sub / "DALK.REC"), record);
    const std::string log = read_file(dir / "DALK.LOG");
    EXPECT_EQ(log.find("SUB\\DALK."), std::string::npos) << log;
    EXPECT_EQ(read_file(sub / "A.TXT"), "XYZ LKAD\r\n");

    inner.send_key("Enter");
    ASSERT_TRUE(inner.wait_for_text("Operation completed", 10000)) << inner.screen().text();
    inner.send_key("Enter");
    ASSERT_TRUE(inner.wait_for_text("[ESC]=Exit"));
    inner.send_key("ESC");
    EXPECT_EQ(inner.wait_exit(), 0);
    EXPECT_FALSE(fs::exists(sub / "DALK.TMP"));
    EXPECT_FALSE(fs::exists(sub / "DALK.REC"));
}

// Another program appends to a file while DALK copies it back (the audit
// trail of a DALK that runs inside this one's tree, say). Whenever the
// bytes land, they are never written over: the file keeps them, and where
// they came between its emptying and the comparison the run ends with
// "Changed during update" and the new content kept. Tried until the bytes
// land while the file is being refilled, which is the moment that matters.
TEST(TwoDalks, AFileThatGrowsWhileItIsCopiedBackKeepsWhatWasAppended) {
    std::string text;
    for (int i = 0; i < 400000; ++i) text += "line " + std::to_string(i) + (i % 3 ? " plain\n" : " ABC\n");
    const std::string grown = "appended by another program\n";
    const std::string new_text = pty::replaced(text, "ABC", "XYZ");
    int landed_in_copy = 0;
    for (int attempt = 0; attempt < 20 && landed_in_copy == 0; ++attempt) {
        test::ScratchDir scratch("dalk-grows-");
        const fs::path big = scratch.path() / "BIG.TXT";
        write_file(big, text);
        off_t landed = -1;
        pty::Finished f = pty::run_command(
            {"--run", "--spec=BIG.TXT", "--search=ABC", "--new=XYZ", "--action=replace", "--audit="}, scratch.path(),
            [&](pid_t) {
                // Appended as soon as the file is no longer as it was read.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (std::chrono::steady_clock::now() < until) {
                    struct stat st;
                    if (stat(big.c_str(), &st) == 0 && st.st_size != off_t(text.size())) break;
                }
                int fd = open(big.c_str(), O_WRONLY | O_APPEND);
                if (fd < 0 || write(fd, grown.data(), grown.size()) != ssize_t(grown.size())) return;
                landed = lseek(fd, 0, SEEK_CUR) - off_t(grown.size());
                close(fd);
            });
        ASSERT_GE(landed, 0);
        const std::string now = read_file(big);
        EXPECT_NE(now.find(grown), std::string::npos) << "the appended line is lost; exit " << f.code;
        if (f.code == 1) {
            EXPECT_EQ(f.err, "dalk: Changed during update, new content kept in DALK0001.SAV: BIG.TXT\n");
            EXPECT_TRUE(read_file(scratch.path() / "DALK0001.SAV") == new_text);
        } else {
            EXPECT_EQ(f.code, 0) << f.err;
            EXPECT_TRUE(now == new_text + grown);
        }
        if (landed < off_t(new_text.size())) ++landed_in_copy;
    }
    EXPECT_GT(landed_in_copy, 0);
}
