// Defining a form's fields and reading the form: the key table, the moves
// between fields with their hooks and help categories, completing and
// abandoning.
#include "kit/form.h"

#include <cstring>
#include <memory>

#include "kit/help_category.h"
#include "kit/keyboard.h"
#include "kit/text_ops.h"
#include "kit/window.h"

namespace kit {

namespace {

struct Form {
    std::vector<Field> fields;
    uint8_t nattr = 0;  // fields not being edited
    uint8_t fattr = 0;  // the field being edited
};

// The form being defined; reading takes it over.
std::unique_ptr<Form> building;

void draw(const Field& f, uint8_t attr) {
    for (int p = 0; p < f.length(); ++p) WPRINTC(f.row, f.col + p, attr, static_cast<uint8_t>(f.work[p]));
}

// Where the cursor goes in a field it enters.
enum class Place { first, last, end, column };

// Runs the key loop over a form that WINPREAD() owns. Moves between fields go through
// change_field(), which checks the field being left, runs its after hook, turns insert off and
// enters the next one. Only the work copies change until complete() writes the buffers.
class Reader {
public:
    explicit Reader(Form& form) : form(form), fields(form.fields) {}
    int run();

private:
    Form& form;
    std::vector<Field>& fields;
    int cur = 0;  // the current field
    int pos = 0;  // the cursor's position in it
    bool insert = false;

    Field& field() { return fields[cur]; }
    int last_field() const { return static_cast<int>(fields.size()) - 1; }
    int next(int i) const { return i == last_field() ? 0 : i + 1; }
    int prev(int i) const { return i == 0 ? last_field() : i - 1; }

    void set_insert(bool on) {
        insert = on;
        set_cursor_block(on);
    }
    void redraw() { draw(field(), form.fattr); }
    void run_before_hook();
    bool accept_current();
    void finish_current();
    bool change_field(int to, Place place, int col = 0);
    void enter(int to, Place place, int col);
    void up_or_down(bool up);
    void backspace();
    void word_left();
    void word_right();
    void blank_later_fields();
    void typed(KeyCode key);
    bool complete();
    void abandon();
};

void Reader::run_before_hook() {
    if (!field().before) return;
    int16_t saved = current_help_category();
    field().before();
    set_help_category(saved);
}

// Validates the current field as for leaving it; a field that fails keeps
// the cursor.
bool Reader::accept_current() {
    Field& f = field();
    if (f.numeric()) f.normalise(f.length());
    redraw();
    // The template is tested again because the buffer's first text was not checked and because
    // deleting or inserting shifts characters into positions that may not take them. The field's
    // own check sees only text that passed.
    return f.valid() && (!f.check || f.check(f.work.c_str()) == 0);
}

void Reader::finish_current() {
    draw(field(), form.nattr);
    if (field().after) field().after();
}

bool Reader::change_field(int to, Place place, int col) {
    // On a refusal cur and pos stay as they were, so callers can simply stop. A numeric field has
    // by then been justified and redrawn all the same.
    if (!accept_current()) return false;
    finish_current();
    set_insert(false);
    enter(to, place, col);
    return true;
}

void Reader::enter(int to, Place place, int col) {
    cur = to;
    // Set before the hook runs, because run_before_hook() saves and restores whatever is current.
    set_help_category(field().help);
    redraw();
    run_before_hook();
    Field& f = field();
    switch (place) {
        case Place::first: pos = 0; break;
        case Place::last: pos = f.last(); break;
        case Place::end: pos = f.end_position(-1); break;
        // Keeps the window column where the field allows it: for a field of 5 at column 10, column
        // 8 gives 0, 12 gives 2 and 20 gives 4.
        case Place::column: pos = col < f.col ? 0 : col > f.col + f.last() ? f.last() : col - f.col; break;
    }
}

// To the field on the nearest row above (below) whose columns lie nearest
// to the cursor's column, the later defined on equal distance; without one
// the cursor stays, though the field is left and entered again.
void Reader::up_or_down(bool up) {
    int row = field().row, col = field().col + pos;
    int best = -1, best_row = 0, best_dist = 0;
    for (int i = 0; i <= last_field(); ++i) {
        const Field& f = fields[i];
        if (up ? f.row >= row : f.row <= row) continue;
        // The gap to the field's nearest cell, 0 when the column lies within it. For a field on
        // columns 10 to 14, columns 7 and 17 are both 3 away.
        int dist = col < f.col ? f.col - col : col > f.col + f.last() ? col - f.col - f.last() : 0;
        // A nearer row wins whatever its column distance; distance decides only within one row.
        bool nearer_row = best < 0 || (up ? f.row > best_row : f.row < best_row);
        if (nearer_row || (f.row == best_row && dist <= best_dist)) {
            best = i;
            best_row = f.row;
            best_dist = dist;
        }
    }
    change_field(best < 0 ? cur : best, Place::column, col);
}

void Reader::backspace() {
    if (cur == 0 && pos == 0) return;
    if (pos > 0)
        --pos;
    else if (!change_field(prev(cur), Place::end))
        return;
    // After a move to the previous field insert is off and pos is its End position. In "AB   "
    // that is 2, already blank, so nothing is lost; a full field loses its last character.
    if (insert)
        field().remove_at(pos);
    else
        field().work[pos] = ' ';
    redraw();
}

void Reader::word_left() {
    if (pos > 0)
        --pos;
    else if (!change_field(prev(cur), Place::last))
        return;
    // pos has already stepped left, so from the first character of a word this finds the word
    // before it.
    pos = field().word_start(pos);
}

void Reader::word_right() {
    int p = pos == field().last() ? field().length() : field().next_word(pos + 1);
    if (p < field().length())
        pos = p;
    else
        change_field(next(cur), Place::first);
}

void Reader::blank_later_fields() {
    for (int i = cur + 1; i <= last_field(); ++i) {
        fields[i].blank_from(0);
        draw(fields[i], form.nattr);
    }
}

void Reader::typed(KeyCode key) {
    // Bytes from 0x80 up turn negative here, so one test refuses them along with control
    // characters and the 0 of keys that have no character.
    auto byte = static_cast<int8_t>(key & 0xFF);
    if (byte < 0x20 || byte > 0x7E) return;
    Field& f = field();
    // Converted before the test, so that a typed "a" fits a set such as <AB> in a 'U' field.
    char ch = f.convert(static_cast<char>(byte));
    if (!f.accepts(pos, ch)) return;
    if (insert)
        f.insert_at(pos, ch);
    else
        f.work[pos] = ch;
    redraw();
    // A filled field moves on by itself; in the last field the cursor stays on the last position
    // and the next character typed there replaces it.
    if (pos < f.last())
        ++pos;
    else if (cur != last_field())
        change_field(next(cur), Place::first);
}

bool Reader::complete() {
    if (!accept_current()) return false;
    // The after hook runs before the buffers are written, so a hook that reads a buffer still
    // finds the text from before the edit. Only the current field is checked here; the others are
    // copied as they stand.
    finish_current();
    for (const Field& f : fields) std::memcpy(f.buffer, f.work.c_str(), f.work.size() + 1);
    set_insert(false);
    return true;
}

void Reader::abandon() {
    // Nothing is checked on this way out, but the current field's after hook still runs.
    finish_current();
    for (Field& f : fields) {
        f.reset();
        draw(f, form.nattr);
    }
    set_insert(false);
}

int Reader::run() {
    set_help_category(field().help);
    run_before_hook();
    set_insert(false);
    redraw();
    for (;;) {
        WGOTOXY(field().row, field().col + pos);
        KeyCode key = GETXCH();
        Field& f = field();
        switch (key) {
            case key::ENTER:
                if (f.numeric()) {
                    // Drops what stands from the cursor on, such as digits left from the old
                    // value: over "   45", typing 7 gives "7  45" with the cursor at 1, and Enter
                    // makes it "    7". At position 0 the value is kept whole.
                    f.normalise(pos == 0 ? f.length() : pos);
                    redraw();
                }
                if (cur != last_field())
                    change_field(next(cur), Place::first);
                else if (complete())
                    return 0;
                break;
            case key::CTRL_ENTER:
                if (complete()) return 0;
                break;
            case key::ESC:
                abandon();
                return 1;
            case key::TAB: change_field(next(cur), Place::first); break;
            case key::SHIFT_TAB: change_field(prev(cur), Place::first); break;
            case key::UP: up_or_down(true); break;
            case key::DOWN: up_or_down(false); break;
            case key::LEFT:
                if (pos > 0)
                    --pos;
                else
                    change_field(prev(cur), Place::last);
                break;
            case key::RIGHT:
                if (pos < f.last())
                    ++pos;
                else
                    change_field(next(cur), Place::first);
                break;
            case key::HOME: pos = 0; break;
            case key::END: pos = f.end_position(pos); break;
            case key::CTRL_HOME:
                if (cur == 0)
                    pos = 0;
                else
                    change_field(0, Place::first);
                break;
            case key::CTRL_END:
                if (cur == last_field())
                    pos = f.last();
                else
                    change_field(last_field(), Place::last);
                break;
            case key::CTRL_LEFT: word_left(); break;
            case key::CTRL_RIGHT: word_right(); break;
            case key::INS: set_insert(!insert); break;
            case key::DEL:
                f.remove_at(pos);
                redraw();
                break;
            case key::BACKSPACE: backspace(); break;
            case key::CTRL_BACKSPACE:
                // erase_word_left() needs a position above 0; from 0 the key acts as Backspace.
                if (pos == 0) {
                    backspace();
                } else {
                    pos = f.erase_word_left(pos, insert);
                    redraw();
                }
                break;
            case key::CTRL_T:
                // Removes the rest of the word and the blanks after it: from position 0, "AB CD"
                // becomes "CD   ".
                f.remove_range(pos, f.next_word(pos) - pos);
                redraw();
                break;
            case key::CTRL_U:
                f.blank_from(pos);
                redraw();
                break;
            case key::CTRL_Y:
                f.blank_from(pos);
                redraw();
                blank_later_fields();
                break;
            case key::CTRL_R:
                f.reset();
                redraw();
                break;
            case key::DOT:
            case key::KEYPAD_DOT:
                if (!f.numeric()) {
                    typed(key);
                    break;
                }
                // Unlike Enter, this blanks from position 0 too, so a dot typed there leaves "0".
                // The move to the next field is left to the TAB given to KBPUT().
                f.normalise(pos);
                redraw();
                KBPUT(key::TAB);
                break;
            default: typed(key); break;
        }
    }
}

}  // namespace

int WINPBEG(int nattr, int fattr) {
    if (!active_window()) return 1;
    building = std::make_unique<Form>();
    building->fattr = map_attr(static_cast<uint8_t>(fattr));
    building->nattr = is_monochrome() ? reverse_attr(building->fattr) : static_cast<uint8_t>(nattr);
    return 0;
}

int WINPDEF(int wrow, int wcol, char* buffer, const char* templ, int fconv, int mode,
            FieldCheck check, int16_t help) {
    if (!building || !buffer || !templ || mode != 1) return 1;
    if (fconv != 'U' && fconv != '0' && fconv != '9') return 1;
    Field f{};
    if (!parse_template(templ, f.slots)) return 1;
    f.row = wrow;
    f.col = wcol;
    f.buffer = buffer;
    f.conv = static_cast<char>(fconv);
    f.check = check;
    f.help = help;
    // Every refusal comes before this line, so a failed call leaves the buffer untouched. The
    // slots must be parsed by now, since they give the length.
    STRSETSZ(buffer, f.length());
    f.reset();
    draw(f, building->nattr);
    building->fields.push_back(std::move(f));
    return 0;
}

int WINPFBA(FieldHook before, FieldHook after) {
    if (!building || building->fields.empty()) return 1;
    building->fields.back().before = before;
    building->fields.back().after = after;
    return 0;
}

int WINPREAD() {
    // Taken out of building first, so a hook may begin a form of its own without destroying the
    // one being read.
    std::unique_ptr<Form> form = std::move(building);
    if (!form || form->fields.empty()) return -1;
    return Reader(*form).run();
}

void drop_form() { building.reset(); }

}  // namespace kit
