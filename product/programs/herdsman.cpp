#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    MessageBoxA(nullptr, "TapeHerdsman", "TapeHerdsman", MB_OK);
    return 0;
}
