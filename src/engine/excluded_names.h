// The names a run passes over (--exclude): shell globs matched against the
// real name of each entry the walk meets, a file or a directory, whatever
// its DOS name. A directory passed over is not entered, so nothing below
// it is read; the starting directory itself is always searched.
#pragma once

#include <string>
#include <vector>

#include "dos/dos.h"

namespace dalk {

// The globs from now on (none: nothing is passed over). A glob ending in
// '/' matches directories only; every other glob matches one name, files
// and directories alike.
void exclude_names(const std::vector<std::string>& globs);

// Whether the walk passes over the current entry of the search in entry;
// false at once when no glob is given.
bool excluded(const dos::ffblk& entry);
// The same for a real name, of a directory or a file (asked on the threads
// that read ahead too: it only reads the globs).
bool excluded_name(const char* real, bool directory);

}  // namespace dalk
