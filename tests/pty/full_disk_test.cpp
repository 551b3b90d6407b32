// Replace on a disk that fills up, in a real small file system (a tmpfs of
// 256 KiB, mounted for the test; skipped where mounting is not permitted):
// the work file that does not fit, and the rewrite that does not fit. The
// program ends with its message and exit code 1, and no byte of any file is
// lost: where the rewrite failed, the new content is in the kept work file.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty/command_run.h"
#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

using pty::PROMPT;
using test::read_file;
using test::write_file;

std::string repeated(const std::string& text, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += text;
    return s;
}

// Replace ABC by XYZXYZ in *.TXT of the current directory, without an
// audit trail; the messages the run ends with, each answered; the exit.
int replace_until_exit(pty::Program& p, const std::vector<std::string>& messages) {
    EXPECT_TRUE(pty::wait_for_form(p)) << p.screen().text();
    EXPECT_TRUE(pty::fill_form(p, pty::replacing("ABC", "XYZXYZ")));
    for (const std::string& message : messages) {
        EXPECT_TRUE(p.wait_for_text(message)) << p.screen().text();
        EXPECT_TRUE(p.wait_for_text(PROMPT));
        p.send_key("Enter");
        EXPECT_TRUE(p.wait_until([&] { return !p.screen().contains(PROMPT); })) << p.screen().text();
    }
    return p.wait_exit().value_or(-1);
}

// A.TXT, M.TXT and Z.TXT are visited in that order; M.TXT doubles in size
// when rewritten. FILL.DAT, which no specification selects, takes up the
// space that the case leaves free.
class FullDisk : public ::testing::Test {
protected:
    const std::string a = "one ABC\n", a_new = "one XYZXYZ\r\n";
    const std::string m = repeated("ABC\n", 15360), m_new = repeated("XYZXYZ\r\n", 15360);
    const std::string z = "ABC at the end\n";

    void SetUp() override {
        char tmpl[] = "/tmp/dalk-full-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        disk = tmpl;
        if (mount("tmpfs", tmpl, "tmpfs", 0, "size=256k") != 0) {
            fs::remove(disk);
            disk.clear();
            GTEST_SKIP() << "a tmpfs cannot be mounted here";
        }
        write_file(disk / "A.TXT", a);
        write_file(disk / "M.TXT", m);
        write_file(disk / "Z.TXT", z);
    }

    void TearDown() override {
        if (disk.empty()) return;
        umount2(disk.c_str(), MNT_DETACH);
        fs::remove(disk);
    }

    // Fills the disk until `left` bytes are free.
    void leave_free(size_t left) {
        struct statvfs vfs;
        ASSERT_EQ(statvfs(disk.c_str(), &vfs), 0);
        size_t free = vfs.f_bavail * vfs.f_frsize;
        ASSERT_GT(free, left);
        write_file(disk / "FILL.DAT", std::string(free - left, 'f'));
    }


    pty::Options on_disk() const {
        pty::Options o;
        o.cwd = disk.string();
        return o;
    }

    fs::path disk;
};

}  // namespace

TEST_F(FullDisk, TheWorkFileDoesNotFit) {
    leave_free(m_new.size() - 16384);
    const std::string fill = read_file(disk / "FILL.DAT");
    pty::Program p(on_disk());
    EXPECT_EQ(replace_until_exit(p, {"Write to new work file failed"}), 1);
    EXPECT_EQ(read_file(disk / "A.TXT"), a_new);
    EXPECT_EQ(read_file(disk / "M.TXT"), m);
    EXPECT_EQ(read_file(disk / "Z.TXT"), z);
    EXPECT_TRUE(read_file(disk / "FILL.DAT") == fill);
}

// There is room for the work file, and for the rewrite only while the old
// content still takes its place.
TEST_F(FullDisk, TheRewriteDoesNotFitAndTheNewContentIsKept) {
    leave_free(m_new.size() + m.size() / 2);
    const std::string fill = read_file(disk / "FILL.DAT");
    pty::Program p(on_disk());
    EXPECT_EQ(replace_until_exit(p, {"Write failed updating file, new content kept in: DALK0001.SAV"}), 1);
    EXPECT_EQ(read_file(disk / "A.TXT"), a_new);
    EXPECT_TRUE(read_file(disk / "DALK0001.SAV") == m_new);
    const std::string partial = read_file(disk / "M.TXT");
    EXPECT_LT(partial.size(), m_new.size());
    EXPECT_TRUE(m_new.compare(0, partial.size(), partial) == 0);  // what was written before the failure
    EXPECT_EQ(read_file(disk / "Z.TXT"), z);
    EXPECT_TRUE(read_file(disk / "FILL.DAT") == fill);
    EXPECT_FALSE(fs::exists(disk / "DALK.TMP"));
}

// The same in a batch run without an audit trail: its line on standard
// error names the file and the system's reason.
TEST_F(FullDisk, ABatchRunNamesTheFileWhoseRewriteFailed) {
    leave_free(m_new.size() + m.size() / 2);
    pty::Finished f = pty::run_command(
        {"--run", "--spec=*.TXT", "--search=ABC", "--new=XYZXYZ", "--action=replace", "--audit="}, disk);
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(f.err, "dalk: Write failed updating file, new content kept in: DALK0001.SAV: M.TXT: "
                     "No space left on device\n");
    EXPECT_TRUE(read_file(disk / "DALK0001.SAV") == m_new);
    EXPECT_FALSE(fs::exists(disk / "DALK.TMP"));
    EXPECT_FALSE(fs::exists(disk / "DALK.REC"));
}

// A file size limit (ulimit -f) is met like a full disk: the write fails,
// the program ends with its message and exit code 1 on a terminal put back
// as it was, and the file is left as it was.
TEST(FileSizeLimit, FailsLikeAFullDisk) {
    test::ScratchDir scratch("dalk-fsize-");
    pty::Options o;
    o.cwd = scratch.path();
    const std::string m = repeated("ABC\n", 15360);
    write_file(fs::path(o.cwd) / "M.TXT", m);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 40000;
    setrlimit(RLIMIT_FSIZE, &limited);
    pty::Program p(o);  // inherits the limit
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(replace_until_exit(p, {"Write to new work file failed"}), 1);
    EXPECT_TRUE(p.tty_cooked());
    EXPECT_EQ(read_file(fs::path(o.cwd) / "M.TXT"), m);
}
