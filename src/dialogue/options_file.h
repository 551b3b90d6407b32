// Default options of one's own: a file of options, one a line, taken
// before the command line's, as ripgrep takes its configuration file.
//
//   # ~/.config/dalk/options
//   --keep-line-ends
//   --exclude=node_modules
//
// Each line holds one option as it would be typed on the command line, a
// value joined to it by '=' (--spec=*.TXT); blanks around it are dropped.
// Empty lines and lines whose first character (after blanks) is '#' are
// left out; a '#' further on is part of the option (--search=#include).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dalk {

// Where the options file is: the file DALK_CONFIG names when it is set
// (set and empty: none), else dalk/options in $XDG_CONFIG_HOME, or in
// ~/.config when XDG_CONFIG_HOME is unset, empty or not an absolute path
// (none without HOME either). named tells a file DALK_CONFIG names, which
// must exist; the usual place may hold none.
struct OptionsFile {
    std::string path;  // empty: no file to read
    bool named = false;
};
OptionsFile options_file();

// One option of the file, with the number of its line (from 1).
struct FileOption {
    int line;
    std::string text;
};

// The options in a file's text: blanks (spaces, tabs, a CR of a CR-LF line
// end) dropped around each line, empty lines and comments left out.
std::vector<FileOption> options_in(std::string_view text);

// The options of the file: none when there is no file to read. False after
// a line on standard error ("dalk: FILE: reason") when the file exists but
// cannot be read, or DALK_CONFIG names one that does not exist.
bool read_options_file(const OptionsFile& file, std::vector<FileOption>& options);

}  // namespace dalk
