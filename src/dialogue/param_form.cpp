#include "dialogue/param_form.h"

#include <array>
#include <cstdint>
#include <iterator>

#include "dialogue/menus.h"
#include "kit/form.h"
#include "kit/window.h"
#include "shared/run_state.h"

namespace dalk {

namespace {

// A template of n positions of one template character.
template <int N>
constexpr std::array<char, N + 1> repeat(char c) {
    std::array<char, N + 1> t{};
    for (int i = 0; i < N; ++i) t[i] = c;
    return t;
}

constexpr auto NAME25 = repeat<25>('F');
constexpr auto NAME40 = repeat<40>('F');
constexpr auto PATTERN12 = repeat<12>('W');
constexpr auto TEXT50 = repeat<50>('?');
constexpr auto TEXT44 = repeat<44>('?');
constexpr auto TEXT11 = repeat<11>('?');
constexpr const char* YES_NO = "<YN>";
constexpr const char* LENGTH = "%%";

constexpr int UPPER = 85, AS_TYPED = 48, NUMERIC = 57;

// One field of the parameter form: its prompt and where it stands, the run
// parameter it edits, its template, conversion, help category and the hook
// run before it.
struct ParamField {
    const char* prompt;  // null for none
    int prow, pcol;
    int row, col;
    char* buffer;
    const char* templ;
    int conv;
    int16_t help;
    void (*before)();
};

// The thirteen fields in their Tab order, at window positions of the form
// window.
const ParamField FIELDS[] = {
    {"Path For Files:", 1, 2, 1, 25, PATH, NAME25.data(), UPPER, 2, nullptr},
    {"Include Sub-dirs?:", 1, 53, 1, 75, SUBS, YES_NO, UPPER, 3, nullptr},
    {"File Specs (*.BAT):", 2, 2, 2, 25, F_SPEC[0], PATTERN12.data(), UPPER, 4, nullptr},
    {nullptr, 0, 0, 2, 43, F_SPEC[1], PATTERN12.data(), UPPER, 4, nullptr},
    {nullptr, 0, 0, 2, 61, F_SPEC[2], PATTERN12.data(), UPPER, 4, nullptr},
    {"Search String:", 4, 2, 4, 25, S_FROM, TEXT50.data(), AS_TYPED, 5, nullptr},
    {"Search String Length:", 5, 2, 5, 25, F_LEN_S, LENGTH, NUMERIC, 6, nullptr},
    {"Action:", 7, 2, 7, 25, ACTION, TEXT44.data(), AS_TYPED, 7, pick_action},
    {"Audit Trail File Name:", 8, 2, 8, 25, AUDIT, NAME40.data(), UPPER, 8, nullptr},
    {nullptr, 0, 0, 8, 67, SUMM, TEXT11.data(), AS_TYPED, 9, pick_summary},
    {"New     String:", 10, 2, 10, 25, S_TO, TEXT50.data(), AS_TYPED, 10, nullptr},
    {"New     String Length:", 11, 2, 11, 25, T_LEN_S, LENGTH, NUMERIC, 11, nullptr},
    {"Is CaSe SiGnIfIcAnT?:", 13, 2, 13, 25, CSE, YES_NO, UPPER, 12, nullptr},
};

static_assert(std::size(FIELDS) == FORM_FIELDS);
}  // namespace

kit::Field form_field(int number) {
    const ParamField& f = FIELDS[number - 1];
    kit::Field field{};
    kit::parse_template(f.templ, field.slots);
    field.row = f.row;
    field.col = f.col;
    field.buffer = f.buffer;
    field.conv = static_cast<char>(f.conv);
    field.help = f.help;
    return field;
}

int read_form() {
    kit::WINPBEG(27, 79);
    for (const ParamField& f : FIELDS) {
        if (f.prompt) kit::WPRINTS(f.prow, f.pcol, 30, f.prompt);
        kit::WINPDEF(f.row, f.col, f.buffer, f.templ, f.conv, 1, nullptr, f.help);
        if (f.before) kit::WINPFBA(f.before, nullptr);
    }
    return kit::WINPREAD();
}

}  // namespace dalk
