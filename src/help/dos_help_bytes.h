// The help file's bytes from a stream opened "rb" with the DOS file services.
#pragma once

#include "help/help_bytes.h"
#include "dos/dos.h"

namespace dalk {

class DosHelpBytes : public HelpBytes {
public:
    explicit DosHelpBytes(dos::Stream* stream) : stream_(stream) {}
    int read(char* buf, int limit) override;
    bool seek(long position) override;
    long tell() override;

private:
    dos::Stream* stream_;
};

}  // namespace dalk
