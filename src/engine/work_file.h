// The work file "DALK.TMP" in the current directory, which carries a
// changed file back in Replace mode.
//
// It is created anew for each file: a left-over is removed, then the file
// is created exclusively (never through a symbolic link planted under its
// name) and readable by the user alone. The copy-back rewrites the file in
// place (emptied and refilled: same inode, permissions, owner and links).
// When the copy-back fails after the file was emptied, the work file, which
// holds the complete new content, is renamed to the first free name of
// DALK0001.SAV to DALK9999.SAV in the current directory, where the next
// start does not delete it, and the user is told its name.
#pragma once

namespace dalk {

// Creates the work file as OUT; "Unable to create:" and the error exit on
// failure.
void create_work_file();

// Copies the work file back over PATH_FILE under the "Updating: " box.
// Termination signals wait until the copy is whole. A failure shows its
// message and takes the error exit.
void copy_file_back();

}  // namespace dalk
