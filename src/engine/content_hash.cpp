/*
 * Turns bytes into XXH3 128-bit hash text, whether given whole, in pieces or as a file's start;
 * the same bytes give the same text each way.
 */
#include "engine/content_hash.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#define XXH_STATIC_LINKING_ONLY  // the state on the stack
#include <xxhash.h>

namespace dalk {

namespace {
std::string hex(XXH128_hash_t h) {
    // Two 64-bit halves of 16 digits each, zero-padded, plus the closing NUL.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                  static_cast<unsigned long long>(h.low64));
    return text;
}
}  // namespace

std::string hash_of_bytes(const char* bytes, size_t n) { return hex(XXH3_128bits(bytes, n)); }

struct ContentHasher::State {
    XXH3_state_t xxh;
};

ContentHasher::ContentHasher() : state_(std::make_unique<State>()) {
    XXH3_INITSTATE(&state_->xxh);
    XXH3_128bits_reset(&state_->xxh);
}

// Defined here, where State is complete, as unique_ptr needs to delete it.
ContentHasher::~ContentHasher() = default;

void ContentHasher::add(const char* bytes, size_t n) { XXH3_128bits_update(&state_->xxh, bytes, n); }

std::string ContentHasher::text() const { return hex(XXH3_128bits_digest(&state_->xxh)); }

std::string hash_of_file(dos::Stream* s, uint64_t n) {
    constexpr size_t BLOCK = 1 << 20;
    const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(BLOCK);
    ContentHasher hash;
    // A short read just advances at by what came; n = 0 reads nothing and yields the hash of no
    // bytes, not "".
    for (uint64_t at = 0; at < n;) {
        const long got = dos::fpread(s, block.get(), size_t(std::min<uint64_t>(BLOCK, n - at)), long(at));
        if (got <= 0) return "";
        hash.add(block.get(), size_t(got));
        at += uint64_t(got);
    }
    return hash.text();
}

}  // namespace dalk
