// Where the help file's bytes come from: the file itself (dos_help_bytes.h)
// or, in tests, a fixture in memory. The reader needs only these three.
#pragma once

namespace dalk {

class HelpBytes {
public:
    virtual ~HelpBytes() = default;
    // Reads bytes into buf up to and including an LF, at most limit of them
    // (buf has room for limit + 1). Returns how many were read, 0 at the end
    // of the file. The bytes are kept as they are, zero bytes included.
    virtual int read(char* buf, int limit) = 0;
    // Goes to a byte position counted from the start; false when it cannot.
    virtual bool seek(long position) = 0;
    virtual long tell() = 0;
};

}  // namespace dalk
