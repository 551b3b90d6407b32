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
// poll loop spin. At the end, long after the last byte, it holds nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/key_decoder.h"

namespace {

using term::KeyDecoder;

struct Run {
    KeyDecoder decoder;
    int64_t now = 0;
    size_t fed = 0;
    size_t keys = 0;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run run;
    size_t i = 0;
    while (i < size) {
        uint8_t command = data[i++];
        if (command < 0x80) {
            size_t n = std::min<size_t>((command & 0x0F) + 1, size - i);
            run.decoder.feed(reinterpret_cast<const char*>(data + i), n, run.now);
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
    return 0;
}
