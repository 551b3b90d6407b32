// The help file reader and renderer on a help file made of the input. The
// input's last byte, modulo 64, is how many of the bytes before it are also
// keys (the file keeps them: the real help file is a seed as it is). A key
// byte below 16 is one of KEYS below, any other byte the key a PC keyboard
// gives for that character.
//
// Every category of the file's index is looked up by its number, and every
// page of it shown in the headless help window, first with the input's
// keys, then paging down to the last page, then ESC; then it is looked up
// by its name and read to its end. Then the
// help key itself, read through GETXCH with help registered, shows no
// category, the first category and category -32768 (seldom in the file).
// Each line read must be zero-terminated within its buffer, each category
// must end (after the keys run out, a bounded number of keys closes every
// screen of help), and closing help must put the screen back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "help/dos_help_bytes.h"
#include "help/help.h"
#include "help/help_file.h"
#include "help/help_pages.h"
#include "fuzz_support.h"
#include "kit/help_category.h"
#include "kit/keyboard.h"
#include "kit/window.h"
#include "support/headless.h"
#include "support/notices.h"

namespace {

namespace fmt = dalk::help_format;
using namespace kit::key;

constexpr kit::KeyCode KEYS[16] = {F1,   PGDN, PGUP, ENTER, ESC, LEFT, RIGHT, UP,
                                   DOWN, HOME, END,  TAB,   PGDN, ENTER, RIGHT, DOWN};
constexpr kit::KeyCode DONE = 0x2C5A;  // 'Z': typed once help has been closed

// The keys of one look at help: the input's keys, then `pages` PgDn, then
// ESC and, for the help key, DONE in turn, at most `limit` of them.
struct Script {
    const uint8_t* keys;
    size_t count;
    size_t at = 0;
    int pages = 0;
    int closing = 0;

    void restart(int page_downs) {
        at = 0;
        pages = page_downs;
        closing = 0;
    }
    void next(test::ScriptedKeys& out) {
        if (at < count) {
            uint8_t b = keys[at++];
            out.type(b < 16 ? KEYS[b] : kit::key_for_char(b));
        } else if (pages > 0) {
            --pages;
            out.type(PGDN);
        } else {
            // Each ESC closes a page or a message: more than this is a loop.
            FUZZ_CHECK(++closing <= 64);
            out.type(closing % 2 ? ESC : DONE);
        }
    }
};

struct Record {
    int16_t number;
    char name[fmt::NAME_SIZE + 1];
};

int32_t little_endian(const uint8_t* p, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | p[i];
    return width == 2 ? int16_t(v) : int32_t(v);
}

// The index as the file lays it out: a first line of at most LINE_LIMIT
// bytes beginning "*I", then records up to the one at position -1.
std::vector<Record> index_of(const uint8_t* data, size_t size) {
    std::vector<Record> records;
    const void* lf = std::memchr(data, '\n', std::min<size_t>(size, fmt::LINE_LIMIT));
    size_t at = lf ? size_t(static_cast<const uint8_t*>(lf) - data) + 1 : std::min<size_t>(size, fmt::LINE_LIMIT);
    if (at < 2 || data[0] != '*' || (data[1] != 'I' && data[1] != 'i')) return records;
    for (; at + fmt::RECORD_SIZE <= size && records.size() < 16; at += fmt::RECORD_SIZE) {
        const uint8_t* r = data + at;
        if (little_endian(r + fmt::POSITION_AT, 4) == fmt::END_OF_INDEX) break;
        Record rec{int16_t(little_endian(r + fmt::NUMBER_AT, 2)), {}};
        std::memcpy(rec.name, r + fmt::NAME_AT, fmt::NAME_SIZE);
        records.push_back(rec);
    }
    return records;
}

// Reads the category at which the file stands to its end; its page count.
int pages_of(dalk::HelpFile& file, size_t file_size) {
    dalk::HelpLine line;
    int pages = 1;
    for (size_t lines = 0;; ++lines) {
        FUZZ_CHECK(lines <= file_size);  // every line read takes a byte at least
        dalk::HelpLineKind kind = file.read_line(line);
        FUZZ_CHECK(line.length >= 0 && line.length <= fmt::LINE_LIMIT && line.bytes[line.length] == 0);
        if (kind == dalk::HelpLineKind::end) return pages;
        if (kind == dalk::HelpLineKind::page_break) ++pages;
    }
}

const dalk::HelpLook LOOK = {64, 71, 79, 31};

bool same_cells(const kit::Screen& a, const kit::Screen& b) {
    return std::memcmp(a.cell, b.cell, sizeof a.cell) == 0;
}

// The pages in a window of their own, which must leave the screen as it was.
void show(dalk::HelpFile& file, Script& script, int pages) {
    script.restart(pages);
    kit::Screen before = kit::SCREEN;
    kit::WOPEN(3, 8, 21, 71, 0, LOOK.window, LOOK.window);
    dalk::show_pages(file, LOOK);
    kit::WCLOSE();
    FUZZ_CHECK(same_cells(before, kit::SCREEN));
}

// The help key read from the keyboard with the category current; help
// puts back the screen and the cursor when it closes.
void press_help(int16_t category, Script& script, int pages) {
    kit::WHELPCAT(category);
    script.restart(pages);
    kit::Screen before = kit::SCREEN;
    kit::KeyCode k;
    do k = kit::GETXCH();
    while (k != DONE);
    FUZZ_CHECK(same_cells(before, kit::SCREEN) && before.cursor == kit::SCREEN.cursor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::scratch().write("FUZZ.HLP", std::string(reinterpret_cast<const char*>(data), size));
    size_t key_count = std::min<size_t>(data[size - 1] % 64, size - 1);
    Script script{data + size - 1 - key_count, key_count};

    test::Headless screen;
    test::RecordedNotices notices;
    screen.keys.on_empty = [&] { script.next(screen.keys); };

    dos::Stream* stream = dos::fopen("FUZZ.HLP", "rb");
    FUZZ_CHECK(stream != nullptr);
    dalk::DosHelpBytes bytes(stream);
    dalk::HelpFile file(bytes);
    std::vector<Record> records = index_of(data, size);
    int most_pages = 1;
    for (const Record& r : records) {
        FUZZ_CHECK(file.find_number(r.number));
        int pages = pages_of(file, size);
        most_pages = std::max(most_pages, pages);
        FUZZ_CHECK(file.find_number(r.number));
        show(file, script, pages);
        FUZZ_CHECK(file.find_name(r.name));
        pages_of(file, size);
    }
    FUZZ_CHECK(!file.find_name("NO SUCH CATEGORY NAME 0123456789"));
    dos::fclose(stream);

    // The help key, as the program registers it.
    char name[] = "fuzz.hlp";
    kit::WOPEN(4, 0, 23, 79, 5, 31, 31);
    kit::WHELPDEF(name, F1, 64, 71, 79, 31, nullptr);
    screen.keys.type(F1);
    press_help(0, script, 0);
    screen.keys.type(F1);
    press_help(records.empty() ? 1 : records[0].number, script, most_pages);
    screen.keys.type(F1);
    press_help(-32768, script, 0);
    kit::WHELPDEF(nullptr, F1, 0, 0, 0, 0, nullptr);
    return 0;
}
