// A console program for checking scripts/wine-run.sh: "exit N" writes to both streams and ends with N,
// "screen" prints the screen size, "hang" never ends.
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
    if (argc == 2 && std::strcmp(argv[1], "hang") == 0) {
        Sleep(INFINITE);
    }
    std::fprintf(stderr, "usage: wine_run_probe exit N | screen | hang\n");
    return 2;
}
