/*
 * Builds a reproducible directory tree of text files from one seeded random sequence. generate
 * lays out the directories, then has append_text fill a buffer line by line through make_line and
 * writes each buffer as one file. All of them draw from the same Random, so adding, dropping or
 * reordering a draw changes every byte that follows.
 */
#include "tree_gen.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace bench {

namespace {
// Order, length and repeats all shape the output: "if", "while" and "for" stand here twice and so
// come up twice as often.
const char* const WORDS[] = {
    "the", "of", "and", "to", "in", "is", "that", "for", "it", "as", "with", "was", "on", "be",
    "at", "by", "this", "had", "not", "are", "but", "from", "or", "have", "an", "they", "which",
    "one", "you", "were", "all", "we", "when", "there", "can", "been", "has", "more", "if", "will",
    "would", "so", "no", "what", "up", "out", "about", "into", "than", "them", "only", "other",
    "new", "some", "could", "time", "these", "two", "may", "first", "then", "do", "any", "like",
    "my", "now", "over", "such", "our", "man", "me", "even", "most", "made", "after", "also",
    "did", "many", "before", "must", "through", "back", "years", "where", "much", "your", "way",
    "well", "down", "should", "because", "each", "just", "those", "people", "how", "too",
    "little", "state", "good", "very", "make", "world", "still", "own", "see", "men", "work",
    "long", "get", "here", "between", "both", "life", "being", "under", "never", "day", "same",
    "another", "know", "while", "last", "might", "us", "great", "old", "year", "off", "come",
    "since", "against", "go", "came", "right", "used", "take", "three", "int", "return", "if",
    "else", "while", "for", "struct", "void", "char", "const", "static", "buffer", "count",
    "size_t", "value", "result", "index", "length", "error", "file", "line", "record", "text",
    "{", "}", "(", ");", "=", "==", "+=", "0;", "1;", "NULL", "i++", "//", "/*", "*/", "#include",
    "printf(\"%d\\n\",", "Config", "Table", "Data", "HTTP", "JSON", "2024", "42", "3.14",
};
constexpr int WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

// One line of mostly 20 to 120 bytes (sometimes up to 7000), holding the
// literal about once in 50 lines (always when dense).
void make_line(Random& r, const char* literal, bool dense, std::string& line) {
    line.clear();
    size_t target = r.below(400) == 0 ? 1000 + r.below(6000) : 20 + r.below(101);
    bool with_literal = r.below(50) == 0 || dense;
    // SIZE_MAX means no literal is waiting, as no line grows that long.
    size_t literal_at = with_literal ? r.below(static_cast<int>(target)) : SIZE_MAX;
    while (line.size() < target) {
        if (line.size() >= literal_at) {
            line += literal;
            literal_at = SIZE_MAX;
        } else {
            line += WORDS[r.below(WORD_COUNT)];
        }
        line += ' ';
    }
    // The last word can jump past the literal's place: with target 20 and place 19, a line of 18
    // bytes plus "which " ends the loop at 24, the literal still waiting.
    if (literal_at != SIZE_MAX) line += literal;
}

}  // namespace

// Size is measured on the whole of text, including what it held before, and the last line is never
// cut, so the result may run over.
size_t append_text(Random& r, size_t size, const char* literal, bool crlf, bool dense, std::string& text) {
    std::string line;
    size_t lines = 0;
    while (text.size() < size) {
        make_line(r, literal, dense, line);
        text += line;
        text += crlf ? "\r\n" : "\n";
        ++lines;
    }
    return lines;
}

void generate(const fs::path& top, size_t megabytes, const char* literal, Tree& tree) {
    Random r;
    std::vector<fs::path> dirs{top};
    // Breadth first, by index because the vector grows meanwhile: 1 + 6 + 36 + 216 = 259
    // directories.
    for (size_t i = 0; i < dirs.size() && dirs.size() < 259; ++i)
        for (int d = 1; d <= 6 && dirs.size() < 259; ++d) dirs.push_back(dirs[i] / ("D" + std::to_string(d)));
    for (const auto& d : dirs) fs::create_directories(d);
    const size_t goal = megabytes << 20;
    const size_t per_file = 50 << 10;  // on average: 4,000 files in 200 MB
    std::string text;
    // Bytes already counted in tree count towards the goal.
    for (size_t n = 0; tree.bytes < goal; ++n) {
        const fs::path& dir = dirs[n % dirs.size()];
        char name[16];
        std::snprintf(name, sizeof name, "F%05zu.%s", n, n % 5 == 4 ? "C" : "TXT");
        // Against the cycle of five for names, alternating gives both extensions both line ends:
        // file 4 is C with LF, file 9 C with CR-LF.
        const bool crlf = n % 2 == 1;
        // 12,800 to 89,599 bytes, averaging about 51,200.
        const size_t size = per_file / 4 + r.below(static_cast<int>(per_file * 3 / 2));
        text.clear();
        tree.lines += append_text(r, size, literal, crlf, false, text);
        // Binary mode keeps the line ends as built.
        std::ofstream(dir / name, std::ios::binary) << text;
        tree.bytes += text.size();
        ++tree.files;
    }
}

}  // namespace bench
