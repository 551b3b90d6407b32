/*
 * Turns the form's text fields into the lengths and padded strings of the run, stopping at the
 * first fault. check_parameters converts and trims the shared run parameters in place, run_checks
 * tests them, and refuse or correct_length shows the message and queues the keys for the next
 * form. Trimming has to come before the tests and padding after them, because the tests measure
 * the strings without padding.
 */
#include "dialogue/checks.h"

#include <cstdio>
#include <cstring>

#include "kit/keyboard.h"
#include "kit/text_ops.h"
#include "shared/notice.h"
#include "shared/run_state.h"

namespace dalk {

namespace {
// The most characters S_FROM and S_TO can hold.
constexpr int MAX_STRING = sizeof S_FROM - 1;
static_assert(sizeof S_TO - 1 == MAX_STRING);

// Looks at the first character only, and a lower-case answer fails.
bool yes_or_no(const char* answer) { return answer[0] == 'Y' || answer[0] == 'N'; }

int length_of(const char* text) { return static_cast<int>(std::strlen(text)); }

// A failed check: the message box, then the keys that steer the next form.
bool refuse(const char* message, void (*steer)(int), int count) {
    error(message);
    steer(count);
    return false;
}

// A length too small for its string: the message box, the length rewritten
// as the string's length, the keys.
bool correct_length(const char* message, char (&length_text)[sizeof F_LEN_S], int length,
                    void (*steer)(int), int count) {
    error(message);
    std::snprintf(length_text, sizeof length_text, "%d", length);
    steer(count);
    return false;
}

bool run_checks() {
    if (!yes_or_no(SUBS)) return refuse("Include Sub-directories must be 'Y' or 'N'", put_tab, 1);
    if (!F_SPEC[0][0] && !F_SPEC[1][0] && !F_SPEC[2][0])
        return refuse("You must specify a file spec", put_tab, 2);
    if (!S_FROM[0]) return refuse("You must specify a source string", put_tab, 5);
    // With "hello" and a length of 3, 5 > 3 fails and the length field is rewritten as "5".
    if (length_of(S_FROM) > F_LEN)
        return correct_length("Search string length greater than search string", F_LEN_S,
                              length_of(S_FROM), put_tab, 6);
    // Keeps the padding in check_parameters within S_FROM, which holds MAX_STRING characters and a
    // terminator.
    if (F_LEN > MAX_STRING) return refuse("Search string length must be 50 or less", put_tab, 6);
    if (length_of(S_TO) > T_LEN)
        return correct_length("New string larger than new string length", T_LEN_S,
                              length_of(S_TO), put_backtab, 2);
    if (T_LEN > MAX_STRING) return refuse("New string length must be 50 or less", put_backtab, 2);
    if (!yes_or_no(CSE)) return refuse("Case Significant must be 'Y' or 'N'", put_backtab, 1);
    return true;
}
}  // namespace

void put_tab(int n) {
    for (int i = 0; i < n; ++i) kit::KBPUT(kit::key::TAB);
}

void put_backtab(int n) {
    for (int i = 0; i < n; ++i) kit::KBPUT(kit::key::SHIFT_TAB);
}

bool check_parameters() {
    F_LEN = static_cast<int16_t>(kit::CVTCL(F_LEN_S));
    T_LEN = static_cast<int16_t>(kit::CVTCL(T_LEN_S));
    kit::STRTRIM(PATH);
    for (char* spec : F_SPEC) kit::STRTRIM(spec);
    kit::STRTRIM(S_FROM);
    kit::STRTRIM(S_TO);
    if (!run_checks()) return false;
    // Strips from the end, one backslash a turn: "C:\TEMP\\" becomes "C:\TEMP", and "C:\" becomes
    // "C:".
    for (size_t n = std::strlen(PATH); n > 0 && PATH[n - 1] == '\\'; --n) PATH[n - 1] = '\0';
    kit::STRSETSZ(S_FROM, F_LEN);
    kit::STRSETSZ(S_TO, T_LEN);
    return true;
}

}  // namespace dalk
