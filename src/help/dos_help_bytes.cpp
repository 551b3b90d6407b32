#include "help/dos_help_bytes.h"

namespace dalk {

// fgets keeps zero bytes in the buffer but its result cannot count them, so
// the count comes from the stream position.
int DosHelpBytes::read(char* buf, int limit) {
    long before = dos::ftell(stream_);
    if (!dos::fgets(buf, limit + 1, stream_)) return 0;
    return static_cast<int>(dos::ftell(stream_) - before);
}

bool DosHelpBytes::seek(long position) { return dos::fseek(stream_, position) == 0; }

long DosHelpBytes::tell() { return dos::ftell(stream_); }

}  // namespace dalk
