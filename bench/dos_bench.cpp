// The DOS file services on large directories and long files. Per-entry
// costs in a directory of 100,000 entries against one of 1,000 show that
// nothing grows faster than the directory; text streams against plain
// read(2)/write(2) show what the text mode costs.
//
//   build/bench/dos_bench [directory to work in, default /dev/shm or /tmp]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dos.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

int remove_one(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

struct PerEntry {
    double search, open, replace_cycle;
};

// A fresh directory of n files named like a numbered series (one alias
// stem for all), made the current directory.
PerEntry measure(const std::string& base, int n) {
    std::string dir = base + "/dosbenchXXXXXX";
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) {
        std::perror(dir.c_str());
        std::exit(1);
    }
    char name[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "record_file_%06d.txt", i);
        int fd = open(name, O_WRONLY | O_CREAT, 0644);
        if (write(fd, "some text\nand more\n", 19) != 19) std::exit(1);
        close(fd);
    }
    sleep(1);  // let the directory's time stamps age, as on a real tree

    PerEntry r{};
    dos::ffblk blk;
    auto t = Clock::now();
    int found = 0;
    for (int k = dos::findfirst("*.*", &blk, dos::FA_DIREC); k == 0; k = dos::findnext(&blk)) ++found;
    r.search = seconds_since(t) / found;

    // What a run does per file: open it by the name the search gave, read it.
    t = Clock::now();
    char line[8000];
    for (int k = dos::findfirst("*.TXT", &blk, 0); k == 0; k = dos::findnext(&blk)) {
        dos::Stream* s = dos::fopen(blk.ff_name, "r");
        while (dos::fgets(line, sizeof line, s)) {}
        dos::fclose(s);
    }
    r.open = seconds_since(t) / n;

    // Replace mode with the work file beside the files: the directory
    // changes twice per file.
    t = Clock::now();
    for (int k = dos::findfirst("*.TXT", &blk, 0); k == 0; k = dos::findnext(&blk)) {
        dos::Stream* in = dos::fopen(blk.ff_name, "r");
        dos::Stream* out = dos::fopen("DALK.TMP", "wx");
        while (dos::fgets(line, sizeof line, in)) dos::fputs(line, out);
        dos::fclose(in);
        dos::fclose(out);
        dos::unlink("DALK.TMP");
    }
    r.replace_cycle = seconds_since(t) / n;

    if (chdir(base.c_str()) != 0) std::exit(1);
    nftw(dir.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
    return r;
}

void streams(const std::string& base) {
    std::string path = base + "/DOSBENCH.TXT";
    std::string chunk;
    for (int i = 0; i < 100; ++i) chunk += "a line of ordinary text, about sixty characters long....\r\n";
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int i = 0; i < 20000; ++i)
            if (write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) std::exit(1);
        close(fd);
    }
    double mb = 20000.0 * chunk.size() / 1e6;
    char buf[1 << 16];

    auto t = Clock::now();
    int fd = open(path.c_str(), O_RDONLY);
    while (read(fd, buf, sizeof buf) > 0) {}
    close(fd);
    double raw_read = seconds_since(t);

    std::string dos_path = "C:" + path;
    for (char& c : dos_path) c = c == '/' ? '\\' : c;
    t = Clock::now();
    dos::Stream* s = dos::fopen(dos_path.c_str(), "r");
    if (!s) {
        std::fprintf(stderr, "cannot open %s (the path must be made of 8.3 names)\n", dos_path.c_str());
        return;
    }
    long lines = 0;
    char line[8000];
    while (dos::fgets(line, sizeof line, s)) ++lines;
    dos::fclose(s);
    double text_read = seconds_since(t);

    std::string lf_lines;
    for (int i = 0; i < 100; ++i) lf_lines += "a line of ordinary text, about sixty characters long....\n";
    t = Clock::now();
    fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    for (int i = 0; i < 20000; ++i)
        if (write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) std::exit(1);
    close(fd);
    double raw_write = seconds_since(t);

    t = Clock::now();
    s = dos::fopen(dos_path.c_str(), "w");
    for (int i = 0; i < 20000; ++i)
        for (size_t p = 0; p < lf_lines.size(); p += 58) {  // one fputs per line
            std::memcpy(line, lf_lines.data() + p, 58);
            line[58] = 0;
            dos::fputs(line, s);
        }
    dos::fclose(s);
    double text_write = seconds_since(t);
    ::unlink(path.c_str());

    std::printf("text read:  %ld lines, %.0f MB/s (read(2) of 64 KiB blocks: %.0f MB/s), ratio %.2f\n",
                lines, mb / text_read, mb / raw_read, text_read / raw_read);
    std::printf("text write: %.0f MB/s (write(2) of the same bytes in 6 KB blocks: %.0f MB/s), ratio %.2f\n",
                mb / text_write, mb / raw_write, text_write / raw_write);
}

}  // namespace

int main(int argc, char** argv) {
    struct stat st;
    std::string base = argc > 1 ? argv[1] : stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
    char real[4096];
    if (!realpath(base.c_str(), real)) return 1;
    base = real;
    PerEntry small = measure(base, 1000);
    PerEntry large = measure(base, 100000);
    std::printf("per entry, microseconds      1,000 entries   100,000 entries   ratio\n");
    auto row = [](const char* what, double a, double b) {
        std::printf("%-28s %10.2f %16.2f %11.2f\n", what, a * 1e6, b * 1e6, b / a);
    };
    row("search (findfirst/findnext)", small.search, large.search);
    row("open and read by DOS name", small.open, large.open);
    row("replace with DALK.TMP beside", small.replace_cycle, large.replace_cycle);
    std::printf("\n");
    streams(base);
    return 0;
}
