// A file failure during a run: the line that ends the run's block in the
// audit trail, this run's work files let go (removed, unless they hold a
// new content that could not be kept otherwise), its message box, then the
// error exit. reason is the system's error number behind the failure,
// errno as it stands at the call unless given; 0 for none.
#pragma once

#include <cerrno>

namespace dalk {

// Shows "text name" (composed into MSG) and takes the error exit.
[[noreturn]] void fail_on(const char* text, const char* name, int reason = errno);
// Shows the text and takes the error exit; the current file, PATH_FILE,
// was not changed.
[[noreturn]] void fail(const char* text, int reason = errno);
// The same, after the current file was emptied for its copy-back; subject
// is the file the text is about when the text does not name it.
[[noreturn]] void fail_after_emptying(const char* text, const char* subject, int reason);

}  // namespace dalk
