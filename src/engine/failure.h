// A file failure during a run: its message box, then the error exit.
#pragma once

namespace dalk {

// Shows "text name" (composed into MSG) and takes the error exit.
[[noreturn]] void fail_on(const char* text, const char* name);
// Shows the text and takes the error exit.
[[noreturn]] void fail(const char* text);

}  // namespace dalk
