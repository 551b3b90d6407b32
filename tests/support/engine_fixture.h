// A run of the engine on a real temporary tree: the kit on the in-memory
// screen with the form window open, the notices recorded (the error exit
// throws), the run parameters set directly as the checks leave them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/patterns.h"
#include "engine/walk.h"
#include "kit/text_ops.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "shared/run_state.h"
#include "support/headless.h"
#include "support/host_files.h"

namespace engine_test {

namespace fs = std::filesystem;

struct Exit {
    int code;
};

inline std::vector<std::string>& messages() {
    static std::vector<std::string> m;
    return m;
}

// Recorded; the answer asks to stop when the test has queued stop_answers.
inline int& stop_answers() {
    static int n = 0;
    return n;
}
inline bool record_message(const char* text, const char*, int) {
    messages().push_back(text);
    if (stop_answers() == 0) return false;
    --stop_answers();
    return true;
}

inline void close_and_throw(int code) {
    dalk::close_run_streams();
    throw Exit{code};
}

using test::read_file;
using test::write_file;

// Text as the text streams write it: every LF as CR-LF.
inline std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The ESC key, typed at the first poll of the keyboard at which the
// condition holds.
struct EscWhen : kit::KeySource {
    explicit EscWhen(std::function<bool()> when) : when(std::move(when)) {}
    std::function<bool()> when;
    bool typed = false;
    bool key_ready() override { return !typed && when(); }
    kit::KeyCode read_key() override {
        typed = true;
        return kit::key::ESC;
    }
    void discard_typed_ahead() override {}
};

class EngineTest : public ::testing::Test {
protected:
    test::Headless h;

    EngineTest() {
        char here[PATH_MAX];
        old_cwd = getcwd(here, sizeof here);
        EXPECT_EQ(chdir(root.path().c_str()), 0);
        dalk::reset_run_state();
        messages().clear();
        stop_answers() = 0;
        dalk::install_notice_hooks({record_message, close_and_throw});
        kit::WOPEN(4, 0, 23, 79, 5, 31, 31);
        std::strcpy(dalk::SUBS, "Y");
        std::strcpy(dalk::CSE, "Y");
        std::strcpy(dalk::AUDIT, "DALK.LOG");
        dalk::SR = dalk::SR_SEARCH;
        specs({"*.*"});
        strings("ABC", "XYZ");
    }

    ~EngineTest() override {
        dalk::install_notice_hooks({});
        dalk::reset_run_state();
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
    }

    // The specifications compiled as the form leaves them (12 characters),
    // then trimmed as the checks leave them.
    void specs(std::vector<std::string> given) {
        given.resize(3);
        for (int i = 0; i < 3; ++i) {
            std::snprintf(dalk::F_SPEC[i], sizeof dalk::F_SPEC[i], "%-12s", given[i].c_str());
        }
        dalk::compile_specs();
        for (auto& spec : dalk::F_SPEC) kit::STRTRIM(spec);
    }

    void strings(const std::string& from, const std::string& to) {
        std::snprintf(dalk::S_FROM, sizeof dalk::S_FROM, "%s", from.c_str());
        std::snprintf(dalk::S_TO, sizeof dalk::S_TO, "%s", to.c_str());
        dalk::F_LEN = static_cast<int16_t>(from.size());
        dalk::T_LEN = static_cast<int16_t>(to.size());
    }

    // One run as the main loop makes it: the audit trail opened when named.
    void run() {
        dalk::CNT_FND = dalk::CNT_PRO = dalk::CNT_CHG = 0;
        dalk::TOT_PRO = dalk::TOT_CHG = dalk::TOT_FIL = 0;
        ASSERT_NE(dalk::run_with_audit(), dalk::RunEnd::NO_AUDIT) << "the audit trail " << dalk::AUDIT << " opens";
    }

    // A run that ends through the error exit: its exit code (-1: none).
    // The windows the run left open go with the program that ended, so that
    // a further run in the same test starts on the screen it had before.
    int run_to_exit() {
        const int windows = kit::window_count();
        try {
            run();
        } catch (const Exit& e) {
            while (kit::window_count() > windows) kit::WCLOSE();
            return e.code;
        }
        return -1;
    }

    std::string log() { return read_file("DALK.LOG"); }

    std::string old_cwd;
    test::ScratchDir root{"dalk-engine-"};  // the current directory
};

}  // namespace engine_test
