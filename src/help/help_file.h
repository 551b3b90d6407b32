// Reading the help file: its index, by category number or by name, the lines
// of a category and its pages.
#pragma once

#include <cstdint>

#include "help/help_bytes.h"
#include "help/help_format.h"

namespace dalk {

enum class HelpLineKind { text, page_break, end };

// One line read: at most LINE_LIMIT bytes, its line end included, followed by
// a zero. A zero byte inside it ends what is shown of it.
struct HelpLine {
    char bytes[help_format::LINE_LIMIT + 1];
    int length = 0;
};

class HelpFile {
public:
    explicit HelpFile(HelpBytes& bytes) : bytes_(bytes) {}

    // Looks the category up in the index, by number or by name (letters in
    // either case); the first record that matches wins. When it is found,
    // reading stands at its first line and it becomes the category that
    // go_to_page pages through; when not, that category is kept.
    bool find_number(int16_t number);
    bool find_name(const char* name);

    // Reads the next line. A page break ends a page; an end line, the end
    // of the file or a last line cut short by it ends the category.
    HelpLineKind read_line(HelpLine& line);

    // Goes to page k (counting from 0) of the category found last and
    // returns the page reached: page 0 for k below 0, the last page for a k
    // past it. Reading stands at the start of that page.
    int go_to_page(int k);

private:
    template <typename Match>
    bool find_record(Match match);

    HelpBytes& bytes_;
    long start_ = 0;  // text position of the category found last
    // False when that position cannot be reached (a negative one): the
    // category then reads as empty.
    bool at_text_ = true;
};

}  // namespace dalk
