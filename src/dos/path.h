// DOS paths resolved against the host's directories: drive C: is the host's
// root, each component is found by its DOS name, symbolic links are never
// entered.
#pragma once

#include <memory>
#include <string>

#include "dos/dir.h"

namespace dos::detail {

// A DOS path taken apart: the host directory that holds its last component,
// and that component, upper case, trailing blanks dropped (empty when the
// path ends in a separator, ".", ".." or a drive).
struct Location {
    std::string dir;
    std::string last;
};

// 0, or -1 with errno set: ENOENT for a drive other than C:, or a directory
// on the way that is missing, not a directory or a symbolic link.
int locate(const char* path, Location& out);

// The live entry of the last component; null with errno set (ENOENT when
// there is none).
const DirEntry* find_last(const Location& at, std::shared_ptr<Table>& table);

// The host path that a DOS path names when every component, upper case and
// without its trailing blanks, is a valid 8.3 name that a host entry bears
// exactly: such an entry always has that DOS name, whatever else its
// directory holds (any other spelling of it sorts after it), so the host's
// own lookup finds the entry that locate would. Relative when the DOS path
// is. False for any other path ("." or "..", a drive other than C:, a
// component that is no 8.3 name, a path ending in a separator); whether the
// entries exist is left to the host.
bool exact_host_path(const char* path, std::string& out);

// The DOS form ("C:\DIR\NAME.EXT") of a real absolute host path; false when
// a component is missing or has no DOS name.
bool dos_path_of(const std::string& real, std::string& out);

}  // namespace dos::detail
