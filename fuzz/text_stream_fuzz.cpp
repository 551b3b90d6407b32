// The text streams, and the engine's record reader over them, against a
// reference model of the DOS text mode.
// The input, from its start (a byte past its end reads as 0): a flags byte
// (bit 0 binary mode, bit 1 fgets_len instead of fgets, bit 2 a filler line
// first, so that the text starts just before the end of the stream's first
// 64 KiB buffer, bit 3 the records read through record readers, one per
// limit, with the search for "ab" run ahead, instead of both, over a binary
// stream readers that keep CR-LF pairs, as a Replace that keeps line ends
// reads; bit 4 with bit 3: each read preceded by the span that the reader
// takes at once), two bytes (low byte first) for how far before that end
// (0 to 1023 bytes), a count of limits (1 to 8: the byte modulo 8, 0 as 8)
// and the limits (one byte each, read as -2 to 253), then the file's bytes.
//
// The readers share the one stream and take their turns, each with a buffer
// and a search ahead of its own: each must give the record that the stream
// holds next, though the others have moved it since its last record.
//
// The model: in text mode every CR is dropped and the first Ctrl-Z ends the
// text; binary mode keeps the bytes as they are. One read with limit L
// stores at most L - 1 characters up to and including an LF, and a zero
// after them; fgets returns null only when nothing was read (or L <= 0),
// fgets_len how many characters it stored; a record reader the same
// characters, in its buffer or in place, and a record that holds "ab" may
// hold an occurrence (one given in place exactly when it holds one); one
// that keeps CR-LF pairs gives a pair that ends a record as its LF, also
// one whose LF the limit left out (the pair counts as one character), and
// tells which records ended so; a span is the next records of the model,
// whole lines, none holding "ab", as the stream's mode reads them. In
// binary mode ftell is the position reached, and a first limit of -2 is
// instead an fseek back to half of what was read of the input's part. Each
// buffer is exactly L bytes on the heap, so that ASan sees a byte written
// past it. Bit 5: the file lies between other bytes (a Ctrl-Z, CRs, "ab")
// and is read through a stream over its part alone, as a large file's
// parts are read (never sought: a first limit of -2 is then a read); in
// text mode the stream must tell whether its text ended at a Ctrl-Z.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "dos/dos.h"
#include "dos/stream.h"
#include "engine/record_reader.h"
#include "engine/replace.h"

namespace {

constexpr size_t BUFFER = 1 << 16;  // the stream's read buffer

std::string model_text(const std::string& file, bool binary) {
    if (binary) return file;
    std::string text;
    for (char c : file) {
        if (c == 0x1A) break;
        if (c != '\r') text.push_back(c);
    }
    return text;
}

// What one read of the model gives: the characters, or none with `null`.
struct Read {
    std::string chars;
    bool null;
};

// The input's bytes from its start.
struct Input {
    const uint8_t* at;
    const uint8_t* end;
    uint8_t byte() { return at < end ? *at++ : 0; }
    std::string rest() { return std::string(at, end); }
};

Read model_read(const std::string& text, size_t& at, int limit) {
    if (limit <= 0) return {"", true};
    size_t n = 0;
    while (n < size_t(limit - 1) && at + n < text.size()) {
        if (text[at + n++] == '\n') break;
    }
    Read r{text.substr(at, n), n == 0 && limit > 1};
    at += n;
    return r;
}

// What a reader that keeps CR-LF pairs gives, and whether it ended in one.
Read kept_read(const std::string& text, size_t& at, int limit, bool& crlf) {
    Read r = model_read(text, at, limit);
    std::string& c = r.chars;
    crlf = c.size() >= 2 && c.compare(c.size() - 2, 2, "\r\n") == 0;
    if (crlf) {
        c.erase(c.size() - 2, 1);
    } else if (!c.empty() && c.size() == size_t(limit - 1) && c.back() == '\r' && at < text.size() &&
               text[at] == '\n') {
        c.back() = '\n';
        ++at;
        crlf = true;
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, data + size};
    uint8_t flags = in.byte();
    bool binary = flags & 1, counted = flags & 2, straddle = flags & 4, view = flags & 8;
    bool spans = view && (flags & 16), keep_crs = view && binary, part = flags & 32;
    const size_t low = in.byte();
    size_t before_end = (low | size_t(in.byte()) << 8) % 1024;
    const uint8_t count = in.byte() % 8;
    std::vector<int> limits(count ? count : 8);
    for (int& l : limits) l = int(in.byte()) - 2;
    std::string content = in.rest();

    // A filler line up to the point just before the buffer's end.
    std::string file;
    if (straddle) {
        file.assign(BUFFER - before_end, 'x');
        file.back() = '\n';
    }
    file += content;
    // What lies around a part, which its stream must never show.
    const std::string around = part ? std::string("\x1a\r\nab\r", 6) : std::string();
    fuzz::scratch().write("IN.TXT", around + file + around);

    dos::Stream* s = nullptr;
    if (part) {
        const int fd = ::open("IN.TXT", O_RDONLY | O_CLOEXEC);
        struct stat st;
        FUZZ_CHECK(fd >= 0 && fstat(fd, &st) == 0);
        dos::detail::Mode mode;
        dos::detail::parse_mode(binary ? "rb" : "r", mode);
        s = dos::detail::make_part_stream(fd, mode, st, off_t(around.size()), off_t(around.size() + file.size()));
    } else {
        s = dos::fopen("IN.TXT", binary ? "rb" : "r");
    }
    FUZZ_CHECK(s != nullptr);
    const long base = long(around.size());
    // The filler holds no CR and no Ctrl-Z: only the input's part needs the model.
    std::string text = file.substr(0, file.size() - content.size()) + model_text(content, binary);
    // Readers that share the stream, each with its own buffer and its own
    // knowledge of the search ahead.
    const dalk::Change ab("ab", "");
    std::vector<std::unique_ptr<char[]>> reader_bufs(limits.size());
    std::vector<std::optional<dalk::RecordReader>> readers(limits.size());
    if (view) {
        for (size_t i = 0; i < limits.size(); ++i) {
            reader_bufs[i] = std::make_unique<char[]>(limits[i] > 0 ? size_t(limits[i]) : 1);
            readers[i].emplace(s, reader_bufs[i].get(), limits[i], keep_crs);
            readers[i]->search_ahead(ab, false);
        }
    }
    size_t at = 0;
    if (straddle) {
        std::vector<char> line(BUFFER + 1);
        FUZZ_CHECK(dos::fgets(line.data(), int(line.size()), s) == line.data());
        FUZZ_CHECK(line.data() == std::string(BUFFER - before_end - 1, 'x') + "\n");
        at = BUFFER - before_end;
    }
    // Each read of limit 2 or more reads a character at least, until the end.
    bool reads = false;
    for (int l : limits) reads |= l > 1;
    const size_t start = at;
    size_t calls_left = reads ? (text.size() - start + 2) * limits.size() + 4 : limits.size();
    for (size_t call = 0; calls_left-- > 0; ++call) {
        int limit = limits[call % limits.size()];
        if (binary && limit == -2 && call < limits.size() && !part) {
            // A binary stream goes back to a position (the help reader does).
            at = start + (at - start) / 2;
            FUZZ_CHECK(dos::fseek(s, long(at)) == 0 && dos::ftell(s) == base + long(at));
            continue;
        }
        if (spans) {
            const char* span = nullptr;
            size_t bytes = 0;
            long n = readers[call % limits.size()]->take_span(true, &span, &bytes);
            FUZZ_CHECK(n >= 0);
            std::string expected;
            for (long k = 0; k < n; ++k) {
                Read r = model_read(text, at, limit);
                FUZZ_CHECK(!r.chars.empty() && r.chars.back() == '\n' && r.chars.find("ab") == std::string::npos);
                expected += r.chars;
            }
            FUZZ_CHECK(std::string_view(span, n ? bytes : 0) == expected);
        }
        bool crlf = false;
        Read want = keep_crs ? kept_read(text, at, limit, crlf) : model_read(text, at, limit);
        size_t room = limit > 0 ? size_t(limit) : 1;
        auto own_buf = std::make_unique<char[]>(room);
        char* const buf = view ? reader_bufs[call % limits.size()].get() : own_buf.get();
        std::memset(buf, '#', room);
        size_t got;
        const char* shown = buf;
        if (view) {
            dalk::RecordReader& reader = *readers[call % limits.size()];
            int n = reader.next(&shown);
            FUZZ_CHECK(n >= 0);
            got = size_t(n);
            const bool holds = std::string_view(shown, got).find("ab") != std::string_view::npos;
            FUZZ_CHECK(reader.may_hold() == holds || (shown == buf && reader.may_hold()));
            if (keep_crs) FUZZ_CHECK(reader.ended_crlf() == crlf);
        } else if (counted) {
            int n = dos::fgets_len(buf, limit, s);
            FUZZ_CHECK(n >= 0);
            got = size_t(n);
        } else {
            char* r = dos::fgets(buf, limit, s);
            FUZZ_CHECK((r == nullptr) == want.null);
            FUZZ_CHECK(r == nullptr || r == buf);
            got = r ? std::strlen(r) : 0;
            // A NUL byte read ends what the result shows of the line.
            FUZZ_CHECK(got == std::string(want.chars.c_str()).size());
        }
        if (counted || view) FUZZ_CHECK(got == want.chars.size());
        FUZZ_CHECK(std::memcmp(shown, want.chars.data(), want.chars.size()) == 0);
        if (shown != buf) FUZZ_CHECK(buf[0] == '#');  // read in place: its buffer untouched
        else if (limit > 0) FUZZ_CHECK(buf[want.chars.size()] == 0);
        else FUZZ_CHECK(buf[0] == '#');
        if (binary) FUZZ_CHECK(dos::ftell(s) == base + long(at));
        if (at == text.size() && want.chars.empty() && limit > 1) break;
    }
    FUZZ_CHECK(!reads || at == text.size());
    if (part && reads && !binary) FUZZ_CHECK(dos::detail::fmet_ctrl_z(s) == (content.find('\x1a') != std::string::npos));
    FUZZ_CHECK(dos::ferror(s) == 0);
    dos::fclose(s);
    return 0;
}
