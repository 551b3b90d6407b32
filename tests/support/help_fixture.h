// Small help files made by the tests themselves, held in memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "help/help_bytes.h"
#include "help/help_format.h"

namespace helptest {

// A help file's bytes in memory, read the way the file services read them.
class MemoryBytes : public dalk::HelpBytes {
public:
    explicit MemoryBytes(std::string bytes) : data(std::move(bytes)) {}
    int read(char* buf, int limit) override {
        int n = 0;
        while (n < limit && pos < static_cast<long>(data.size())) {
            buf[n] = data[static_cast<size_t>(pos++)];
            if (buf[n++] == '\n') break;
        }
        buf[n] = '\0';
        return n;
    }
    bool seek(long p) override {
        if (p < 0 || p > static_cast<long>(data.size())) return false;
        pos = p;
        return true;
    }
    long tell() override { return pos; }
    std::string data;
    long pos = 0;
};

// One index record.
inline std::string record(int16_t number, const std::string& name, int32_t position) {
    std::string r(dalk::help_format::RECORD_SIZE, '\0');
    auto n = static_cast<uint16_t>(number);
    r[0] = static_cast<char>(n & 0xFF);
    r[1] = static_cast<char>(n >> 8);
    std::memcpy(&r[2], name.data(), std::min<size_t>(name.size(), 30));
    auto p = static_cast<uint32_t>(position);
    for (int i = 0; i < 4; ++i) r[static_cast<size_t>(32 + i)] = static_cast<char>(p >> (8 * i));
    return r;
}

struct Category {
    int16_t number;
    std::string name;
    std::string text;  // its lines, CR LF ended, normally closed by "*E\r\n"
};

// Index line, one record per category, the terminator (unless left out),
// then the texts in order.
inline std::string help_image(const std::vector<Category>& cats, bool terminator = true,
                              const std::string& index_line = "*I\r\n") {
    size_t pos = index_line.size() + (cats.size() + (terminator ? 1 : 0)) * 36;
    std::string index, texts;
    for (const Category& c : cats) {
        index += record(c.number, c.name, static_cast<int32_t>(pos + texts.size()));
        texts += c.text;
    }
    if (terminator) index += record(0, "", -1);
    return index_line + index + texts;
}

}  // namespace helptest
