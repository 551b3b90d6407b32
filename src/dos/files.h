// Removing a directory entry the way DOS deletes a file.
#pragma once

#include "dos/path.h"

namespace dos::detail {

// Removes the entry e found at `at`: never a directory (EACCES), never a
// file without write permission (EACCES, as DOS refuses to delete a
// read-only file, even for root); with regular_only nothing but a regular
// file (EEXIST). 0, or -1 with errno set.
int remove_entry(const Location& at, const DirEntry& e, bool regular_only);

}  // namespace dos::detail
