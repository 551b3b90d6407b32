// A file failure during a run: the line that ends the run's block in the
// audit trail, its message box, then the error exit.
#pragma once

namespace dalk {

// Shows "text name" (composed into MSG) and takes the error exit.
[[noreturn]] void fail_on(const char* text, const char* name);
// Shows the text and takes the error exit; the current file, PATH_FILE,
// was not changed.
[[noreturn]] void fail(const char* text);
// The same, after the current file was emptied for its copy-back.
[[noreturn]] void fail_after_emptying(const char* text);

}  // namespace dalk
