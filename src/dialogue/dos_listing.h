// What a user needs to read the DOS names in the audit trail and on the
// panel: a directory listed as DALK sees it, and the real path of a DOS
// path. Both print on standard output and need no terminal; a real name is
// printed as printable shows it (a control byte in it as "\033" and the
// like), so that it can neither break a line nor command the terminal.
#pragma once

namespace dalk {

// Both take a path as a run takes Path For Files: trailing backslashes are
// dropped, so "C:\" is "C:" and a path of backslashes only is empty; empty
// is the current directory, a drive alone ("C:") its root; any other path
// without a leading backslash is taken from the current directory.

// Every entry of the directory (hidden and system ones too), in the order
// in which a run visits them: DOS name, attributes, size, real name. The
// exit code: 0, or 1 with a line on standard error.
int list_names(const char* dos_path);

// The real path of a DOS path. The exit code: 0, or 1.
int print_real_path(const char* dos_path);

}  // namespace dalk
