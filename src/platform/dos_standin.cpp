// Stand-in until the DOS file services are built: nothing can be opened.
#include <cerrno>

#include "platform/dos.h"

namespace dos {
// Sets ENOENT, so a caller that tests errno sees a search that matched no file.
int findfirst(const char*, ffblk*, int) { errno = ENOENT; return -1; }
int findnext(ffblk*) { return -1; }
// Leaves all four output buffers as they were, so a caller must not read them unless it filled
// them first.
void fnsplit(const char*, char*, char*, char*, char*) {}
Stream* fopen(const char*, const char*) { return nullptr; }
char* fgets(char*, int, Stream*) { return nullptr; }
int fgets_len(char*, int, Stream*) { return 0; }
size_t fread(void*, size_t, size_t, Stream*) { return 0; }
int fputs(const char*, Stream*) { return -1; }
int fwrite_text(const char*, size_t, Stream*) { return -1; }
int fprintf(Stream*, const char*, ...) { return -1; }
// Reports success, the same 0 that close_stream gives when no stream was open.
int fclose(Stream*) { return 0; }
int ferror(Stream*) { return 0; }
int fseek(Stream*, long) { return -1; }
long ftell(Stream*) { return -1; }
int unlink(const char*) { return -1; }
int rename(const char*, const char*) { return -1; }
bool same_file(const Stream*, const ffblk*) { return false; }
bool same_file(const char*, const ffblk*) { return false; }
int _dos_open(const char*, unsigned, int*) { return -1; }
int _dos_close(int) { return 0; }
// The buffer stays unwritten, and false tells the caller not to read it.
bool own_path(char*, size_t) { return false; }
}  // namespace dos
