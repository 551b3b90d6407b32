// helpc SOURCE OUTPUT: compiles a help source into a help file. Exits 1,
// with "SOURCE:LINE: message" on standard error, when the source breaks the
// format's limits; nothing is written then.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "help_source.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: helpc SOURCE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::stringstream source;
    source << in.rdbuf();
    std::string bytes;
    helpc::SourceError error;
    if (!helpc::compile(source.str(), bytes, error)) {
        std::cerr << argv[1] << ":" << error.line << ": " << error.message << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
