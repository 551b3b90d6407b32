// The key decoder fed bytes at times taken from the input. Each step of the
// input is one byte of command followed by its data:
//   0x00-0x7F  feed the next (command & 0x0F) + 1 bytes
//   0x80-0xBF  let (command & 0x3F) * 4 milliseconds pass
//   0xC0-0xFD  read every key there is now
//   0xFE       forget what is held (the terminal does so on a resize)
//   0xFF       the next byte becomes the erase character
// After each step the decoder must keep its promises: wait_ms within its
// delays, no key out of nothing, and never "decide now" (wait_ms 0) while
// next() at the same moment gives nothing, which would make the terminal's
// poll loop spin. At the end, long after the last byte, it holds nothing;
// and all the bytes fed, with the default erase character, give the same
// keys whether they come in one piece or a few bytes at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "term/key_decoder.h"

namespace {

using term::KeyDecoder;

struct Run {
    KeyDecoder decoder;
    int64_t now = 0;
    size_t fed = 0;
    size_t keys = 0;
    std::string bytes;  // every byte fed, for the check at the end

    void drain() {
        while (kit::KeyCode k = decoder.next(now)) {
            FUZZ_CHECK(k != 0);
            ++keys;
            FUZZ_CHECK(keys <= fed);
        }
        int w = decoder.wait_ms(now);
        FUZZ_CHECK(w == -1 || (w > 0 && w <= KeyDecoder::SEQUENCE_DELAY_MS));
    }
};

// The keys of the bytes fed `piece` at a time at moment 0, each piece
// followed by reading every key there is, then read long after.
std::vector<kit::KeyCode> keys_of(const std::string& bytes, size_t piece) {
    KeyDecoder d;
    std::vector<kit::KeyCode> keys;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        d.feed(bytes.data() + at, std::min(piece, bytes.size() - at), 0);
        while (kit::KeyCode k = d.next(0)) keys.push_back(k);
    }
    while (kit::KeyCode k = d.next(KeyDecoder::SEQUENCE_DELAY_MS + 1)) keys.push_back(k);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run run;
    size_t i = 0;
    while (i < size) {
        uint8_t command = data[i++];
        if (command < 0x80) {
            size_t n = std::min<size_t>((command & 0x0F) + 1, size - i);
            run.decoder.feed(reinterpret_cast<const char*>(data + i), n, run.now);
            run.bytes.append(reinterpret_cast<const char*>(data + i), n);
            run.fed += n;
            i += n;
        } else if (command < 0xC0) {
            run.now += (command & 0x3F) * 4;
        } else if (command < 0xFE) {
            run.drain();
        } else if (command == 0xFE) {
            run.decoder.clear();
            run.fed = run.keys = 0;
        } else if (i < size) {
            run.decoder.set_erase(data[i++]);
        }
        int w = run.decoder.wait_ms(run.now);
        FUZZ_CHECK(w >= -1 && w <= KeyDecoder::SEQUENCE_DELAY_MS);
    }
    run.drain();
    run.now += KeyDecoder::SEQUENCE_DELAY_MS + 1;
    run.drain();
    FUZZ_CHECK(run.decoder.wait_ms(run.now) == -1);

    // Bytes that arrive in pieces at one moment give the keys they give
    // when they arrive together.
    std::vector<kit::KeyCode> whole = keys_of(run.bytes, run.bytes.size());
    FUZZ_CHECK(keys_of(run.bytes, 1) == whole);
    FUZZ_CHECK(keys_of(run.bytes, 3) == whole);
    return 0;
}
