// SETUP.EXE's process entry. Kept out of the library so that the Windows tests can link the steps, and so that
// a test variant of the program can watch its own file layer before the same start (tests/e2e/kill_point_main.cpp).
#include "setup/run_setup.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return SetupMain(); }
