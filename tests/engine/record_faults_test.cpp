// Faults in the tree while a Replace run goes on: files that vanish, turn
// unreadable or read-only, grow, shrink, are replaced or fail to read, a
// work file that cannot be made or vanishes, a directory that vanishes, and
// names that come to stand for another file or directory. Each fault is
// made at a fixed moment: at the keyboard poll before a directory entry or
// before a record, or when the "Updating: " box opens. Afterwards every
// file must hold exactly what it held, or, where it was rewritten, its
// replaced content.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "engine/walk_state.h"
#include "support/engine_fixture.h"

using namespace dalk;
using namespace engine_test;

namespace {

using Files = std::map<std::string, std::string>;

// Every file of the tree but the run's own (DALK.*), by relative path.
Files snapshot() {
    Files files;
    for (const auto& e : fs::recursive_directory_iterator("."))
        if (e.is_regular_file() && e.path().filename().string().rfind("DALK", 0) != 0)
            files[e.path().lexically_relative(".").string()] = read_file(e.path());
    return files;
}

// What a rewrite makes of a text without CRs: ABC as <ABC>, line ends CR-LF;
// a text without ABC is not rewritten.
std::string replaced(const std::string& text) {
    if (text.find("ABC") == std::string::npos) return text;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "ABC") == 0) {
            out += "<ABC>";
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return crlf(out);
}

std::string numbered_lines(const char* stem, int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += std::string(stem) + " " + std::to_string(i) + " ABC and more\n";
    return s;
}

// The keyboard, asked at every poll: the walk's before each entry (no file
// open), record processing's before each record (IN open). Never a key.
struct PollWatch : kit::KeySource {
    std::function<void()> at_poll;
    bool key_ready() override {
        if (at_poll) at_poll();
        return false;
    }
    kit::KeyCode read_key() override { return 0; }
    void discard_typed_ahead() override {}
};


// While it lives, root too is held to the permission bits, as every other
// user is (the effective set loses the overriding capabilities).
class HeldToPermissions {
public:
    HeldToPermissions() {
        if (syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct held[2] = {saved[0], saved[1]};
        held[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active = syscall(SYS_capset, &header, held) == 0;
    }
    ~HeldToPermissions() {
        if (active) syscall(SYS_capset, &header, saved);
    }

private:
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
    bool active = false;
};

// The walk visits A.TXT, B.TXT, M.TXT (where the faults are made), SUB\C.TXT
// and Z.TXT, in that order. M.TXT spans several of the stream's buffers.
class RunFaults : public EngineTest {
protected:
    RunFaults() {
        SR = SR_REPLACE;
        AUDIT[0] = '\0';
        strings("ABC", "<ABC>");
        write_file("A.TXT", numbered_lines("a", 1, 3));
        write_file("B.TXT", "nothing to change\n");
        write_file("M.TXT", numbered_lines("m", 1, 5000));
        fs::create_directory("SUB");
        write_file("SUB/C.TXT", numbered_lines("c", 1, 2));
        write_file("Z.TXT", numbered_lines("z", 1, 2));
        kit::set_key_source(&polls);
        // The moments are those of the walk's own thread: no file is opened
        // or read ahead of it.
        JOBS = 1;
    }

    bool at_walk_poll(const char* entry) const { return !IN && std::strcmp(FFBLK[BLK].ff_name, entry) == 0; }
    bool at_record_poll(const char* file, int records_read) const {
        return IN && std::strncmp(PATH_FILE, file, std::strlen(file)) == 0 && CNT_PRO == records_read;
    }

    // The run ended at the fault in M.TXT: the files visited before it are
    // rewritten, those after it untouched; M.TXT holds what the fault left.
    void expect_no_byte_lost(const Files& before, const std::optional<std::string>& victim) {
        Files after = snapshot();
        for (const auto& [name, text] : before) {
            SCOPED_TRACE(name);
            if (name == "M.TXT") continue;
            ASSERT_TRUE(after.count(name));
            EXPECT_TRUE(after[name] == (name < "M.TXT" ? replaced(text) : text)) << after[name].substr(0, 200);
        }
        if (!victim) {
            EXPECT_FALSE(after.count("M.TXT"));
        } else {
            ASSERT_TRUE(after.count("M.TXT"));
            EXPECT_TRUE(after["M.TXT"] == *victim) << after["M.TXT"].size() << " bytes";
        }
    }

    PollWatch polls;
};

const char* const M = "M.TXT       ";  // as the messages name it

// What M.TXT holds now; nothing when it is gone.
std::optional<std::string> victim_now() {
    if (!fs::exists("M.TXT")) return std::nullopt;
    return read_file("M.TXT");
}

std::optional<std::string> append_lines() {
    std::ofstream("M.TXT", std::ios::app) << numbered_lines("added", 1, 3);
    return victim_now();
}

struct Fault {
    const char* name;
    enum Moment { BEFORE_OPEN, AFTER_RECORD_10, AT_UPDATING_BOX } moment;
    // Makes the fault; returns what M.TXT holds after it.
    std::optional<std::string> (*make)();
    std::string message;
    friend void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }
};

const std::string OPEN_M = std::string("Unable to open: ") + M;
const std::string CREATE_M = std::string("Unable to create: ") + M;

const Fault FAULTS[] = {
    {"VanishesBeforeItIsOpened", Fault::BEFORE_OPEN,
     [] {
         fs::remove("M.TXT");
         return victim_now();
     },
     OPEN_M},
    {"TurnsUnreadableBeforeItIsOpened", Fault::BEFORE_OPEN,
     [] {
         auto text = victim_now();
         chmod("M.TXT", 0);
         return text;
     },
     OPEN_M},
    {"TheWorkFileCannotBeCreated", Fault::BEFORE_OPEN,
     [] {
         fs::remove("DALK.TMP");
         fs::create_directory("DALK.TMP");
         return victim_now();
     },
     "Unable to create: DALK.TMP"},
    {"VanishesWhileItIsRead", Fault::AFTER_RECORD_10,
     [] {
         fs::remove("M.TXT");
         return victim_now();
     },
     CREATE_M},
    {"TurnsReadOnlyWhileItIsRead", Fault::AFTER_RECORD_10,
     [] {
         chmod("M.TXT", 0444);
         return victim_now();
     },
     CREATE_M},
    {"GrowsWhileItIsRead", Fault::AFTER_RECORD_10, append_lines, CREATE_M},
    {"ShrinksWhileItIsRead", Fault::AFTER_RECORD_10,
     [] {
         fs::resize_file("M.TXT", 100);
         return victim_now();
     },
     CREATE_M},
    {"IsReplacedWhileItIsRead", Fault::AFTER_RECORD_10,
     [] {
         write_file("NEW", "a new version ABC\n");
         fs::rename("NEW", "M.TXT");
         return victim_now();
     },
     CREATE_M},
    {"FailsToRead", Fault::AFTER_RECORD_10,
     [] {
         int dir = open(".", O_RDONLY | O_DIRECTORY);  // read(2) fails on it
         dup2(dir, test::descriptor_of("M.TXT"));
         close(dir);
         return victim_now();
     },
     std::string("Unable to read: ") + M},
    {"GrowsBeforeItIsRewritten", Fault::AT_UPDATING_BOX, append_lines, CREATE_M},
};

class EachFault : public RunFaults, public ::testing::WithParamInterface<Fault> {};

}  // namespace

TEST_P(EachFault, EndsWithItsMessageAndLosesNoByte) {
    const Fault& f = GetParam();
    const Files before = snapshot();
    std::optional<std::string> victim;
    bool made = false;
    auto fault = [&] {
        if (made) return;
        made = true;
        victim = f.make();
    };
    int code;
    {
        HeldToPermissions held;
            if (f.moment == Fault::AT_UPDATING_BOX) {
            h.display.on_change = [&] {
                if (test::row_text(15).find(std::string("Updating: ") + M) != std::string::npos) fault();
            };
                } else {
            polls.at_poll = [&] {
                if (f.moment == Fault::BEFORE_OPEN ? at_walk_poll("M.TXT") : at_record_poll("M.TXT", 10)) fault();
            };
        }
        code = run_to_exit();
        h.display.on_change = nullptr;
        polls.at_poll = nullptr;
    }
    ASSERT_TRUE(made);
    chmod("M.TXT", 0644);
    EXPECT_EQ(messages(), std::vector<std::string>{f.message});
    EXPECT_EQ(code, 1);
    expect_no_byte_lost(before, victim);
}

INSTANTIATE_TEST_SUITE_P(Replace, EachFault, ::testing::ValuesIn(FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

// A sub-directory removed before the walk reaches it is passed over like an
// empty one; the run goes on.
TEST_F(RunFaults, ADirectoryThatVanishesIsPassedOver) {
    Files before = snapshot();
    polls.at_poll = [&] {
        if (at_walk_poll("SUB")) fs::remove_all("SUB");
    };
    EXPECT_EQ(run_to_exit(), -1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
    before.erase("SUB/C.TXT");
    Files after = snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, text] : before) EXPECT_TRUE(after[name] == replaced(text)) << name;
}

// Long names have aliases numbered in the order of the real names, so a new
// name that sorts first moves every number: LONGNA~2.TXT, the name the walk
// found for longname2.txt, then stands for longname1.txt.
class AliasesMove : public RunFaults {
protected:
    AliasesMove() {
        std::strcpy(PATH, "LONG");
        std::strcpy(SUBS, "N");
        fs::create_directory("LONG");
        for (const char* name : {"longname1.txt", "longname2.txt", "longname3.txt"})
            write_file(std::string("LONG/") + name, numbered_lines(name, 1, 3));
    }
    void add_a_name_that_sorts_first() { write_file("LONG/longname0.txt", "ABC\n"); }

    // longname1.txt rewritten once, every other file as it was.
    void expect_only_the_first_rewritten() {
        EXPECT_EQ(code, 1);
        EXPECT_EQ(read_file("LONG/longname1.txt"), replaced(numbered_lines("longname1.txt", 1, 3)));
        for (const char* name : {"longname2.txt", "longname3.txt"})
            EXPECT_EQ(read_file(std::string("LONG/") + name), numbered_lines(name, 1, 3)) << name;
        EXPECT_EQ(read_file("LONG/longname0.txt"), "ABC\n");
    }
    int code = 0;
};

TEST_F(AliasesMove, BeforeAFileIsOpenedItsNameIsGone) {
    polls.at_poll = [&] {
        if (at_walk_poll("LONGNA~2.TXT") && !fs::exists("LONG/longname0.txt")) add_a_name_that_sorts_first();
    };
    code = run_to_exit();
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to open: LONG\\LONGNA~2.TXT"});
    expect_only_the_first_rewritten();
}

// A search only reads: the file found is read, under the name it was found by.
TEST_F(AliasesMove, InSearchTheFileFoundIsReadUnderTheNameItWasFoundBy) {
    SR = SR_SEARCH;
    polls.at_poll = [&] {
        if (at_walk_poll("LONGNA~2.TXT") && !fs::exists("LONG/longname0.txt")) add_a_name_that_sorts_first();
    };
    EXPECT_EQ(run_to_exit(), -1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
    EXPECT_EQ(TOT_FIL, 3);
}

TEST_F(AliasesMove, WhileAFileIsReadItsNameIsNotRewritten) {
    polls.at_poll = [&] {
        if (at_record_poll("LONG\\LONGNA~2.TXT", 2) && !fs::exists("LONG/longname0.txt"))
            add_a_name_that_sorts_first();
    };
    code = run_to_exit();
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to create: LONG\\LONGNA~2.TXT"});
    expect_only_the_first_rewritten();
}

TEST_F(AliasesMove, ADirectoryWhoseNameLeadsElsewhereIsPassedOver) {
    std::strcpy(SUBS, "Y");
    specs({"X.TXT"});
    for (const char* dir : {"LONG/directory1", "LONG/directory2"}) {
        fs::create_directory(dir);
        write_file(std::string(dir) + "/X.TXT", numbered_lines(dir, 1, 2));
    }
    polls.at_poll = [&] {
        if (BLK == 0 && at_walk_poll("DIRECT~2") && !fs::exists("LONG/directory0"))
            fs::create_directory("LONG/directory0");
    };
    EXPECT_EQ(run_to_exit(), -1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Operation completed"});
    EXPECT_EQ(read_file("LONG/directory1/X.TXT"), replaced(numbered_lines("LONG/directory1", 1, 2)));  // once
    EXPECT_EQ(read_file("LONG/directory2/X.TXT"), numbered_lines("LONG/directory2", 1, 2));
}
