// A headless screen and a scripted keyboard for tests of the kit and of the
// screens built on it.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/keyboard.h"
#include "kit/screen.h"

namespace test {

// Keys typed by a script. Reading past the script's end is a test fault.
class ScriptedKeys : public kit::KeySource {
public:
    void type(std::initializer_list<kit::KeyCode> keys) { pending.insert(pending.end(), keys); }
    void type(kit::KeyCode key) { pending.push_back(key); }
    // Each character as the key a PC keyboard gives for it.
    void type_text(const std::string& text);
    bool key_ready() override { return !pending.empty(); }
    kit::KeyCode read_key() override;
    void discard_typed_ahead() override { discarded += pending.size(); pending.clear(); }
    // Keys typed ahead that a wait threw away.
    size_t discarded = 0;
    std::deque<kit::KeyCode> pending;
    // Called when the script has run out: may type more keys, else it throws.
    std::function<void()> on_empty;
};

// Steps taken each time a keyboard's script runs out: a check of the screen
// as it stands while a key is awaited, then the key to type. After the
// last step the script ends (a further read is a test fault).
struct KeySteps {
    struct Step {
        std::function<void()> check;
        kit::KeyCode key;
    };
    std::vector<Step> steps;
    size_t done = 0;  // the steps taken

    // Makes keys take the steps, for as long as both live.
    void drive(ScriptedKeys& keys) {
        keys.on_empty = [this, &keys] {
            if (done == steps.size()) return;
            steps[done].check();
            keys.type(steps[done++].key);
        };
    }
};

class HeadlessDisplay : public kit::Display {
public:
    explicit HeadlessDisplay(bool mono = false) : mono(mono) {}
    void changed() override {
        kit::write_deferred_cells();  // as a display does before it shows the grid
        if (on_change) on_change();
    }
    // Called at every change of the screen (tests act at a given moment).
    std::function<void()> on_change;
    void show() override { ++shows; }
    bool monochrome() const override { return mono; }
    void beep() override { ++beeps; }
    bool mono;
    int shows = 0;
    int beeps = 0;
};

// Installs a fresh screen, kit, display and keyboard for one test, and puts
// the previous ones back at the end.
class Headless {
public:
    explicit Headless(bool mono = false);
    ~Headless();
    ScriptedKeys keys;
    HeadlessDisplay display;
};

// Screen reading helpers.
std::string row_text(int row, int from = 0, int to = kit::COLS - 1);
uint8_t attr_at(int row, int col);
uint8_t char_at(int row, int col);

}  // namespace test
