// A console program for checking scripts/wine-run.sh: "exit N" writes to both streams and ends with N,
// "screen" prints the screen size, "hang" never ends, "silent FILE" adds a byte to FILE and ends with 1 without
// a word (what a start that Wine gave up looks like).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "exit") == 0) {
        std::printf("probe out\n");
        std::fprintf(stderr, "probe err\n");
        return std::atoi(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "screen") == 0) {
        std::printf("%dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "silent") == 0) {
        if (std::FILE* marks = std::fopen(argv[2], "ab")) {
            std::fputc('x', marks);
            std::fclose(marks);
        }
        return 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "hang") == 0) {
        Sleep(INFINITE);
    }
    std::fprintf(stderr, "usage: wine_run_probe exit N | screen | hang | silent FILE\n");
    return 2;
}
