// Two DALK programs started in the same directory run Replace over the
// same tree at the same time, with different new strings: no file ever
// receives the other's content (nor another file's). The second one cannot
// make its work file while the first holds it, and ends with its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "pty/form_entry.h"
#include "pty/pty_harness.h"
#include "support/host_files.h"

namespace fs = std::filesystem;

namespace {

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
        ASSERT_TRUE(program->wait_until([&] {
            return program->screen().contains("Unable to create: DALK.TMP") ||
                   program->screen().contains("Operation completed");
        }, 30000)) << program->screen().text();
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
