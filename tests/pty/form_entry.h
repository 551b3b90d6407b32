// Fills in the form of the program in a pseudo-terminal as a user does:
// field by field in Tab order, each field emptied with Ctrl-U and typed
// anew, the two menus answered, and the form completed with Enter in its
// last field.
//
//   pty::Program p;
//   ASSERT_TRUE(p.wait_for_text("[ESC]=Exit"));
//   pty::Entries e;
//   e.specs = {"*.TXT"};
//   e.search = "ABC";
//   e.action = pty::Entries::REPLACE;
//   e.replacement = "XYZ";
//   ASSERT_TRUE(pty::fill_form(p, e));
//   ASSERT_TRUE(p.wait_for_text("Operation completed"));
#pragma once

#include <string>
#include <vector>

#include "pty/pty_harness.h"

namespace pty {

struct Entries {
    std::string path;                // Path For Files; empty: the current directory
    bool subs = true;                // Include Sub-dirs?
    std::vector<std::string> specs;  // up to three file specifications
    std::string search;              // its length is typed too
    enum Action { SEARCH, REPLACE, SIMULATE } action = SIMULATE;
    std::string audit = "DALK.LOG";  // empty: no audit trail
    bool in_summary = false;
    std::string replacement;         // its length is typed too
    bool case_significant = true;
};

// The line under every message box, which waits for a key.
inline constexpr const char* PROMPT = "Press any key to continue";

// Replace search by replacement in *.TXT of the current directory, without
// an audit trail.
Entries replacing(const std::string& search, const std::string& replacement);
// What that Replace makes of a file's text (LF line ends): every search
// replaced, every line end CR-LF.
std::string replaced(const std::string& text, const std::string& search, const std::string& replacement);

// Types the entries into the form, which must be waiting on its first
// field, and completes it. False when a menu did not open.
bool fill_form(Program& p, const Entries& e);

// Whether the form waits for keys: the cursor shown in one of its fields,
// no message box on the screen.
bool form_waits(const Program& p);
// Waits until the form waits for keys (true), answering every
// message box shown before it with Enter; their texts (the box's line)
// go into said when given.
bool wait_for_form(Program& p, std::vector<std::string>* said = nullptr, int timeout_ms = 20000);

}  // namespace pty
