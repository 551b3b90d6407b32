// The kit's key reading: a first-in-first-out queue of keystrokes that the
// program puts there itself, in front of the keyboard, and hot keys that are
// served inside every read from the keyboard.
#pragma once

#include "kit/key_codes.h"

namespace kit {

// Where keys typed by the user come from: the terminal, or a script in tests.
class KeySource {
public:
    virtual ~KeySource() = default;
    // True when a key is waiting. Called once per record by a run, so it
    // must be cheap (no system call on every call).
    virtual bool key_ready() = 0;
    // Waits for the next key and returns it.
    virtual KeyCode read_key() = 0;
    // Throws away keys typed ahead and not yet read.
    virtual void discard_typed_ahead() = 0;
};

// Installs the keyboard; the kit reads from it behind its own queue.
void set_key_source(KeySource* source);
KeySource* key_source();

// Appends one keystroke to the queue.
void KBPUT(KeyCode key);
// Appends one keystroke per character: the character with its scan code.
void KBPUTS(const char* text);
// The next key: from the queue while it holds any, else from the keyboard,
// where hot keys are served inside the read and never returned.
KeyCode GETXCH();
// Non-zero when a key is waiting in the queue or on the keyboard.
int KBMHIT();
// Empties the queue.
void KBCLEAR();

// Hot keys: a key read from the keyboard that is bound runs its function
// and the read goes on with the next key. Queued keys are never hot keys.
using HotKeyFn = void (*)();
void bind_hot_key(KeyCode key, HotKeyFn fn);
void unbind_hot_key(KeyCode key);

// The whole set of bindings, to be set aside and put back (help does this so
// that its own key reads serve no hot key).
struct HotKeys {
    static constexpr int MAX = 8;
    KeyCode key[MAX] = {};
    HotKeyFn fn[MAX] = {};
    int count = 0;
};
HotKeys take_hot_keys();             // returns the bindings and leaves none
void restore_hot_keys(const HotKeys& saved);  // replaces the bindings

}  // namespace kit
