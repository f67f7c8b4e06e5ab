#include <cstdio>

int main() {
    std::fputs("herdpack: not built yet\n", stderr);
    return 2;
}
