/*
 * Turns help source text into the bytes of a help file: an index line, a fixed-size record for
 * each category, a closing record, then the texts. compile() splits the source and hands the lines
 * in order to Compiler::line(), which acts on directives and has LineEncoder turn text lines into
 * file bytes while it works out the columns used and the links named. Compiler::finish() comes
 * last: it checks the links against the categories and lays out the file. The first error is
 * thrown as a Fault and ends the run.
 */
#include "help_source.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "help/help_format.h"

namespace helpc {

namespace fmt = dalk::help_format;

namespace {

struct Fault {
    int line;
    std::string message;
};

// A link as used in the text, kept with its line until finish(), because it may name a category
// that is defined further down.
struct Link {
    std::string name;
    int line;
};

struct Category {
    int number;
    std::string name;
    int line;
    std::vector<std::vector<std::string>> pages;  // encoded lines, without line ends
};

// One text line of the source as the bytes of the help file, with what the
// checks need to know about it.
struct Encoded {
    std::string bytes;
    int width = 0;  // columns that the line takes in the help window
    std::vector<std::string> links;
};

// Ignores the case of letters. Both the check for duplicate names and the check of links use it,
// so a link ^setup^ finds a category named Setup.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return ascii::upper(x) == ascii::upper(y); });
}

std::string trim(const std::string& s) {
    size_t from = s.find_first_not_of(" \t"), to = s.find_last_not_of(" \t");
    return from == std::string::npos ? "" : s.substr(from, to - from + 1);
}

bool printable(char c) { return c >= ' ' && c <= '~'; }

// A number written in the given base, within [low, high]; -1 when it is not.
long parse_number(const std::string& text, int base, long low, long high) {
    // Six digits at most keep v far from overflow: even FFFFFF is only 16777215. Leading zeros
    // count towards the six.
    if (text.empty() || text.size() > 6) return -1;
    long v = 0;
    for (char c : text) {
        // A sign, a blank or a letter outside the base gives -1 and refuses the whole text; in
        // base 16, 'b' gives 11.
        int d = c >= '0' && c <= '9' ? c - '0'
              : base == 16 && ascii::upper(c) >= 'A' && ascii::upper(c) <= 'F' ? ascii::upper(c) - 'A' + 10 : -1;
        if (d < 0) return -1;
        v = v * base + d;
    }
    return v >= low && v <= high ? v : -1;
}

// Encodes one source line and is used once: the column, the link state and the output carry over
// from character to character and are not reset.
class LineEncoder {
public:
    LineEncoder(const std::string& text, int line) : text_(text), line_(line) {}

    Encoded run() {
        for (size_t i = 0; i < text_.size(); ++i) {
            char c = text_[i];
            bool doubled = i + 1 < text_.size() && text_[i + 1] == c;
            // A doubled mark has to be tested before a single one, or it would open a link. It
            // stays double in the file but takes one column: a^^b is four bytes and three columns.
            if (c == fmt::LINK_MARK && doubled) {
                out_.bytes += "^^";
                shown('^');
                ++i;
            } else if (c == fmt::LINK_MARK) {
                mark();
            } else if (c == '{' && doubled) {
                // Unlike the link mark, a doubled brace goes into the file as one byte.
                out_.bytes += '{';
                shown('{');
                ++i;
            } else if (c == '{') {
                // The command ends at the first closing brace, so a brace cannot be part of its
                // argument.
                size_t end = text_.find('}', i);
                if (end == std::string::npos) fail("'{' without its '}' (write {{ for a brace)");
                command(text_.substr(i + 1, end - i - 1));
                i = end;
            } else if (c == '\t') {
                tab();
            } else if (printable(c)) {
                out_.bytes += c;
                shown(c);
            } else {
                fail("only printable ASCII characters, tabs and the markup can be used");
            }
        }
        if (in_link_) fail("a link is not closed: write it ^Name^ on one line");
        // The 2 stands for the carriage return and line feed that bytes() adds to each line.
        if (out_.bytes.size() + 2 > static_cast<size_t>(fmt::LINE_LIMIT))
            fail("the line takes " + std::to_string(out_.bytes.size() + 2) +
                 " bytes with its line end; a line holds at most " + std::to_string(fmt::LINE_LIMIT));
        if (fmt::is_marker(out_.bytes.c_str(), 'P') || fmt::is_marker(out_.bytes.c_str(), 'E'))
            fail("a text line beginning with *P or *E would be read as a page break or an end line");
        if (out_.width > fmt::PAGE_COLUMNS)
            fail("the line shows " + std::to_string(out_.width) +
                 " characters; the help window shows at most " + std::to_string(fmt::PAGE_COLUMNS));
        return out_;
    }

private:
    [[noreturn]] void fail(const std::string& message) const { throw Fault{line_, message}; }

    // The column can go back, but the width keeps the furthest one reached: {C:60}x{C:5}y ends in
    // column 6 with a width of 61.
    void move_to(int col) {
        col_ = col;
        out_.width = std::max(out_.width, col_);
    }

    // Inside a link the characters shown also build its name, so the name is the text on the
    // screen, with ^^ counted as one ^.
    void shown(char c) {
        move_to(col_ + 1);
        if (in_link_) link_ += c;
    }

    void tab() {
        if (in_link_) fail("a link cannot hold a tab");
        out_.bytes += '\t';
        // Tab stops are eight columns apart: column 3 goes to 8, and column 8 goes to 16.
        move_to((col_ / 8 + 1) * 8);
        moved_ = true;
    }

    void mark() {
        out_.bytes += fmt::LINK_MARK;
        if (!in_link_) {
            // A link's place is counted in bytes: what a tab or a command
            // moves would put the menu's link elsewhere than its text.
            if (moved_) fail("a link cannot follow a tab or a command on its line");
            link_.clear();
            in_link_ = true;
            return;
        }
        if (link_.empty()) fail("an empty link");
        out_.links.push_back(link_);
        in_link_ = false;
    }

    // The byte that a command takes: never 0 (it ends the line) nor 10
    // (the line feed that ends a line read).
    char argument(long value, const std::string& command) const {
        if (value < 0) fail("{" + command + "}: the value is missing or out of range");
        if (value == 0 || value == '\n')
            fail("{" + command + "}: a byte " + std::to_string(value) + " would end the line");
        return static_cast<char>(value);
    }

    void command(const std::string& cmd) {
        if (in_link_) fail("a link cannot hold a command");
        // Set for every command, even one that leaves the column alone, because its bytes also
        // shift what follows. A link before the command is still allowed.
        moved_ = true;
        // Only the first colon splits, so {D::,5} gives the head D and the argument ":,5", which
        // draws five colons.
        std::string head = cmd.substr(0, cmd.find(':'));
        std::string arg = cmd.size() > head.size() ? cmd.substr(head.size() + 1) : "";
        bool has_arg = cmd.size() > head.size();
        auto escape = [&](char c) { out_.bytes += {fmt::ESCAPE, c}; };
        if (!has_arg && (head == "+" || head == "-" || head == "I" || head == "L" || head == "X")) {
            escape(head[0]);
        } else if (has_arg && (head == "A" || head == "B" || head == "F")) {
            escape(head[0]);
            // One or two hexadecimal digits: 1F gives the byte 31, while 01F is turned into -1 and
            // refused by argument(), as are 00 and 0A.
            out_.bytes += argument(arg.size() <= 2 ? parse_number(arg, 16, 0, 255) : -1, cmd);
        } else if (has_arg && (head == "C" || head == "R")) {
            escape(head[0]);
            long v = parse_number(arg, 10, 0, 255);
            out_.bytes += argument(v, cmd);
            // C sets the column outright, so it may also move left; R leaves the column count as
            // it is.
            if (head == "C") move_to(static_cast<int>(v));
        } else if (has_arg && head == "D") {
            if (arg.size() < 3 || arg[1] != ',' || !printable(arg[0]))
                fail("{" + cmd + "}: write {D:c,n} for n times the character c");
            long n = parse_number(arg.substr(2), 10, 0, 255);
            escape('D');
            out_.bytes += argument(arg[0], cmd);
            // The count is stored as a byte, so argument() refuses 10 here too: ten dashes must be
            // written in two parts, such as {D:-,5}{D:-,5}.
            out_.bytes += argument(n, cmd);
            move_to(col_ + static_cast<int>(n));
        } else if (!has_arg && (head == "EL" || head == "ES" || head == "EW")) {
            escape('E');
            out_.bytes += head[1];
            // EW puts the column back to 0, but the width reached earlier on the line still
            // counts.
            if (head == "EW") move_to(0);
        } else if (!has_arg && head == "TAB") {
            moved_ = false;  // tab() says it again, and refuses it in a link
            tab();
        } else {
            fail("unknown command {" + cmd + "}");
        }
    }

    // A reference, not a copy: the caller's string must live until run() returns.
    const std::string& text_;
    int line_;
    Encoded out_;
    int col_ = 0;
    bool moved_ = false;  // a tab or a command came before, on this line
    bool in_link_ = false;
    std::string link_;
};

// Holds the state of one source. The lines must come in order, since each text line goes to the
// last page of the last category.
class Compiler {
public:
    void line(const std::string& raw, int number) {
        line_ = number;
        std::string text = raw;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.rfind("@#", 0) == 0) return;
        // The name must end there or be followed by a blank; something like @categoryX falls
        // through to the unknown directives.
        if (text.rfind("@category", 0) == 0 && (text.size() == 9 || text[9] == ' ')) {
            category(text.substr(9));
        } else if (text == "@page") {
            if (cats_.empty()) fail("@page before the first @category");
            end_page();
            cats_.back().pages.emplace_back();
            page_links_ = 0;
        } else if (text.rfind("@@", 0) == 0) {
            // Drops one @ and takes the rest as text, so @@page shows as @page.
            add_text(text.substr(1));
        } else if (text[0] == '@') {
            fail("unknown directive " + text.substr(0, text.find(' ')) +
                 " (write @@ for a line beginning with @)");
        } else {
            // An empty line gets here too, as text[0] of an empty string is the null character.
            add_text(text);
        }
    }

    std::string finish() {
        if (cats_.empty()) throw Fault{1, "no category is defined"};
        end_page();
        for (const Link& link : links_) {
            bool found = std::any_of(cats_.begin(), cats_.end(),
                                     [&](const Category& c) { return same_name(c.name, link.name); });
            if (!found) throw Fault{link.line, "a link to a missing category \"" + link.name + "\""};
        }
        return bytes();
    }

private:
    [[noreturn]] void fail(const std::string& message) const { throw Fault{line_, message}; }

    void category(const std::string& rest) {
        // Clears the blank lines still waiting from the category before, so they do not appear at
        // the top of this one.
        end_page();
        std::string spec = trim(rest);
        size_t gap = spec.find(' ');
        // Without a blank, gap is npos and the whole text is taken as the number. Number 0 is
        // refused because the record that closes the index carries it.
        long number = parse_number(spec.substr(0, gap), 10, 1, 32767);
        if (number < 0) fail("write @category NUMBER NAME, with a number from 1 to 32767");
        std::string name = gap == std::string::npos ? "" : trim(spec.substr(gap));
        if (name.empty()) fail("category " + std::to_string(number) + " has no name");
        if (name.size() > static_cast<size_t>(fmt::NAME_LIMIT))
            fail("the name \"" + name + "\" has " + std::to_string(name.size()) +
                 " characters; a name holds at most " + std::to_string(fmt::NAME_LIMIT));
        if (!std::all_of(name.begin(), name.end(), printable))
            fail("a name holds printable ASCII characters only");
        for (const Category& c : cats_) {
            if (c.number == number)
                fail("category " + std::to_string(number) + " is already defined on line " +
                     std::to_string(c.line));
            if (same_name(c.name, name))
                fail("the name \"" + name + "\" is already used by category " +
                     std::to_string(c.number) + " on line " + std::to_string(c.line));
        }
        // The inner braces make one empty page, so add_text() finds a page to write to without any
        // @page.
        cats_.push_back({static_cast<int>(number), name, line_, {{}}});
        page_links_ = 0;
    }

    void add_text(const std::string& raw) {
        // Trailing blanks and tabs go first, so a line of nothing else counts as blank; npos + 1
        // is 0 and leaves an empty string.
        std::string text = raw.substr(0, raw.find_last_not_of(" \t") + 1);
        if (cats_.empty()) {
            if (text.empty()) return;
            fail("text before the first @category");
        }
        Encoded e = LineEncoder(text, line_).run();
        if (e.bytes.empty()) {
            ++blanks_;  // kept only when text follows on the page
            return;
        }
        auto& page = cats_.back().pages.back();
        // The blank lines held back go in now and count towards the page limit: a text line, two
        // blanks and another text line make four.
        page.insert(page.end(), static_cast<size_t>(blanks_), std::string());
        blanks_ = 0;
        page.push_back(e.bytes);
        if (page.size() > static_cast<size_t>(fmt::PAGE_LINES))
            fail("a page shows at most " + std::to_string(fmt::PAGE_LINES) +
                 " lines; start the next with @page");
        // Added up over the lines of a page; a new page or category sets it back to 0.
        page_links_ += static_cast<int>(e.links.size());
        if (page_links_ > fmt::LINKS_MAX)
            fail("a page holds at most " + std::to_string(fmt::LINKS_MAX) + " links");
        for (const std::string& name : e.links) links_.push_back({name, line_});
    }

    // Blank lines at the end of a page are dropped.
    void end_page() { blanks_ = 0; }

    // Writes the lowest byte first, whatever the host's own order: 258 in two bytes becomes 2, 1.
    static void put_le(std::string& out, uint32_t v, int width) {
        for (int i = 0; i < width; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
    }

    static std::string record(int number, const std::string& name, int32_t position) {
        std::string r;
        put_le(r, static_cast<uint16_t>(number), 2);
        r += name;
        // Fills the name with zero bytes up to the place of the position. A name reaching past it
        // would be cut, so category() limits the length beforehand.
        r.resize(fmt::POSITION_AT, '\0');
        put_le(r, static_cast<uint32_t>(position), 4);
        return r;
    }

    std::string bytes() const {
        const std::string index_line = "*I DALK help\r\n";
        std::string texts;
        std::vector<int32_t> positions;
        // The texts begin after the index line and all the records, the extra one being the
        // closing record; two categories give 14 + 3 * RECORD_SIZE. This holds only while record()
        // returns exactly RECORD_SIZE bytes.
        size_t start = index_line.size() + (cats_.size() + 1) * fmt::RECORD_SIZE;
        for (const Category& c : cats_) {
            // Counted from the start of the file, and taken before this category's text is added.
            positions.push_back(static_cast<int32_t>(start + texts.size()));
            for (size_t p = 0; p < c.pages.size(); ++p) {
                // The page mark stands between pages, so a category with one page has none.
                if (p > 0) texts += "*P\r\n";
                for (const std::string& line : c.pages[p]) texts += line + "\r\n";
            }
            texts += "*E\r\n";
        }
        std::string out = index_line;
        for (size_t i = 0; i < cats_.size(); ++i) out += record(cats_[i].number, cats_[i].name, positions[i]);
        out += record(0, "", fmt::END_OF_INDEX);
        return out + texts;
    }

    std::vector<Category> cats_;
    std::vector<Link> links_;
    int line_ = 0;
    int blanks_ = 0;
    int page_links_ = 0;
};

}  // namespace

// Sets out only on success and error only on failure; the other is left as it was.
bool compile(const std::string& source, std::string& out, SourceError& error) {
    Compiler compiler;
    try {
        int number = 0;
        size_t from = 0;
        while (from < source.size()) {
            size_t end = source.find('\n', from);
            // A last line without a line feed is still read, and a final line feed adds no empty
            // line: "a\nb" and "a\nb\n" both give two lines.
            if (end == std::string::npos) end = source.size();
            compiler.line(source.substr(from, end - from), ++number);
            from = end + 1;
        }
        out = compiler.finish();
        return true;
    } catch (const Fault& f) {
        error = {f.line, f.message};
        return false;
    }
}

}  // namespace helpc
