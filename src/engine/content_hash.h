// The hash that tells whether a file still holds what a run wrote into it:
// XXH3 of 128 bits. It guards against accidents (an edit, another program's
// write), not against someone forging a collision: whoever could forge one
// could as well write the file, and an undo only ever puts back the bytes
// the file had before the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dos/dos.h"

namespace dalk {

// In 32 hexadecimal digits.
std::string hash_of_bytes(const char* bytes, size_t n);
// The hash of bytes given a piece at a time.
class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    void add(const char* bytes, size_t n);
    std::string text() const;  // of what was added so far

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The first n bytes of the file of s, read as it holds them (whatever the
// stream has read); "" when they cannot all be read.
std::string hash_of_file(dos::Stream* s, uint64_t n);

}  // namespace dalk
