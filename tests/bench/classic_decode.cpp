// classic_decode --size N IN OUT: the classic-style decoder as a whole program, reading and writing through
// stdio one byte at a time as the 1988 program did. The baseline of scripts/bench-decode-process.sh.
#include "tests/bench/classic_lzhuf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[1], "--size") != 0) {
        std::fprintf(stderr, "usage: classic_decode --size N IN OUT\n");
        return 2;
    }
    const long size = std::strtol(argv[2], nullptr, 10);
    std::FILE* in = std::fopen(argv[3], "rb");
    std::FILE* out = in ? std::fopen(argv[4], "wb") : nullptr;
    if (!in || !out) {
        std::perror("classic_decode");
        return 1;
    }
    ClassicDecodeStdio(static_cast<std::int32_t>(size), in, out);
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}
