/*
 * Hands out keystrokes from two places: a queue the program fills, and the installed key source,
 * read once the queue is empty. Bindings are looked up only for keys from the source, inside
 * GETXCH, so a queued key reaches the caller even when it is bound. With an empty queue, GETXCH
 * needs a source installed first; KBMHIT works without one.
 */
#include "kit/keyboard.h"

#include <deque>

namespace kit {

namespace {
KeySource* source = nullptr;
std::deque<KeyCode> queue;
HotKeys hot;

HotKeyFn hot_key_fn(KeyCode key) {
    for (int i = 0; i < hot.count; ++i)
        if (hot.key[i] == key) return hot.fn[i];
    return nullptr;
}
}  // namespace

void set_key_source(KeySource* s) { source = s; }
KeySource* key_source() { return source; }

void KBPUT(KeyCode key) { queue.push_back(key); }

void KBPUTS(const char* text) {
    for (; *text; ++text) queue.push_back(key_for_char(static_cast<uint8_t>(*text)));
}

KeyCode GETXCH() {
    if (!queue.empty()) {
        KeyCode k = queue.front();
        queue.pop_front();
        return k;
    }
    for (;;) {
        KeyCode k = source->read_key();
        HotKeyFn fn = hot_key_fn(k);
        if (!fn) return k;
        fn();
        // A hot key's function may queue keys; they come before the keyboard.
        if (!queue.empty()) return GETXCH();
    }
}

int KBMHIT() { return !queue.empty() || (source && source->key_ready()); }

void KBCLEAR() { queue.clear(); }

void bind_hot_key(KeyCode key, HotKeyFn fn) {
    for (int i = 0; i < hot.count; ++i)
        if (hot.key[i] == key) {
            hot.fn[i] = fn;
            return;
        }
    // A full table ignores a new key and the caller is not told; rebinding a key already listed
    // still works, since the loop above returns first.
    if (hot.count == HotKeys::MAX) return;
    hot.key[hot.count] = key;
    hot.fn[hot.count] = fn;
    ++hot.count;
}

void unbind_hot_key(KeyCode key) {
    for (int i = 0; i < hot.count; ++i)
        if (hot.key[i] == key) {
            // Closing the gap keeps the used entries at 0 to count - 1, the range that lookups
            // scan.
            for (int j = i + 1; j < hot.count; ++j) {
                hot.key[j - 1] = hot.key[j];
                hot.fn[j - 1] = hot.fn[j];
            }
            --hot.count;
            return;
        }
}

HotKeys take_hot_keys() {
    HotKeys saved = hot;
    hot = HotKeys{};
    return saved;
}

void restore_hot_keys(const HotKeys& saved) { hot = saved; }

}  // namespace kit
