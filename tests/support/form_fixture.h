// Helpers for tests of forms and menus on the headless screen: what the
// screen showed each time the key script ran out, and the script's next
// keys typed from there.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "kit/help_category.h"
#include "kit/window.h"
#include "shared/notice.h"
#include "support/headless.h"

namespace formtest {

// A key script written as key codes and texts, each character of a text
// being the key a PC keyboard gives for it.
struct Keys {
    std::vector<kit::KeyCode> codes;
    Keys(std::initializer_list<std::variant<kit::KeyCode, const char*>> parts) {
        for (const auto& part : parts) {
            if (const kit::KeyCode* k = std::get_if<kit::KeyCode>(&part)) {
                codes.push_back(*k);
            } else {
                for (const char* c = std::get<const char*>(part); *c; ++c)
                    codes.push_back(kit::key_for_char(static_cast<uint8_t>(*c)));
            }
        }
    }
    void type_into(test::ScriptedKeys& keys) const {
        keys.pending.insert(keys.pending.end(), codes.begin(), codes.end());
    }
};

// The screen, the cursor and the current help category at one moment.
struct Seen {
    kit::Screen screen;
    int16_t help = 0;

    std::string text(int row, int col, int len) const {
        std::string s;
        for (int c = col; c < col + len; ++c) s.push_back(static_cast<char>(screen.cell[row][c].ch));
        return s;
    }
    uint8_t attr(int row, int col) const { return screen.cell[row][col].attr; }
    uint8_t ch(int row, int col) const { return screen.cell[row][col].ch; }
};

// Each time the script runs out, records what is seen and runs the next
// step, which types more keys; after the last step the script ends with
// `last_key` (ESC unless told otherwise).
class Stops {
public:
    Stops(test::Headless& h, std::vector<std::function<void()>> steps = {},
          kit::KeyCode last_key = kit::key::ESC)
        : h(h), steps(steps.begin(), steps.end()), last_key(last_key) {
        h.keys.on_empty = [this] { stop(); };
    }
    ~Stops() { this->h.keys.on_empty = nullptr; }
    std::vector<Seen> seen;
    const Seen& at(size_t i) const { return seen.at(i); }
    const Seen& first() const { return seen.at(0); }

private:
    void stop() {
        seen.push_back({kit::SCREEN, kit::current_help_category()});
        if (!steps.empty()) {
            auto step = steps.front();
            steps.pop_front();
            step();
        } else if (!ended) {
            ended = true;
            h.keys.type(last_key);
        }
    }
    test::Headless& h;
    std::deque<std::function<void()>> steps;
    kit::KeyCode last_key;
    bool ended = false;
};

// The program's exits as exceptions, and its messages recorded.
struct Exited {
    int code;
};
inline std::vector<std::string> messages;
inline bool record_message(const char* text, const char*, int) {
    messages.push_back(text);
    return false;
}
[[noreturn]] inline void throw_exit(int code) { throw Exited{code}; }

struct NoticeCatcher {
    NoticeCatcher() {
        messages.clear();
        dalk::install_notice_hooks({record_message, throw_exit});
    }
    ~NoticeCatcher() { dalk::install_notice_hooks({}); }
};

}  // namespace formtest
