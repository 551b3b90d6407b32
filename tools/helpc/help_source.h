// The readable source of the help file and its compilation into the bytes
// of DALK.HLP. The source format is described in README.md beside this file.
#pragma once

#include <string>

namespace helpc {

struct SourceError {
    int line = 0;  // the source line at fault, counting from 1
    std::string message;
};

// Compiles a whole source text. On success the help file's bytes are in
// out; otherwise error names the first fault found.
bool compile(const std::string& source, std::string& out, SourceError& error);

}  // namespace helpc
