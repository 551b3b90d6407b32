// A file of the user's own named by its host path ("/home/me/.config/...")
// rather than by a DOS path: read whole, found as any Linux program finds
// it (symbolic links followed, as dotfiles often are).
#pragma once

#include <string>

namespace dos {

// The file's bytes, in text: 0, or an error number (ENOENT when nothing
// is there, EISDIR for a directory, EACCES when it may not be read).
int read_host_file(const char* path, std::string& text);

}  // namespace dos
