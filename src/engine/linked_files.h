// Files with several names (hard links) in one run: in Replace and
// Simulate a file is changed at most once a run. A later name of a file
// already changed is passed over (neither counted nor opened), and the
// audit trail says so under that name, with the name it was changed under.
// Files with one name, the rule, cost nothing and write nothing more.
#pragma once

#include "dos/dos.h"

namespace dalk {

// The start of a run: no file changed yet.
void forget_linked_files();

// Whether the entry names a file with several names that this run has
// already changed (Replace and Simulate only); if so the audit trail has
// been told.
bool passed_over_as_linked(const dos::ffblk& entry);

// After the entry's file was changed (PATH_FILE its name): remembered when
// it has more than one name.
void note_linked_file(const dos::ffblk& entry);

}  // namespace dalk
