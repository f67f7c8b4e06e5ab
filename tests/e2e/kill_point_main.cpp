// SETUP.EXE for the kill sweeps: the real program with a watch on its own file layer.
#include "setup/run_setup.h"
#include "tests/e2e/kill_point_hook.cpp" // NOLINT: one source, as the product's build takes a single main file

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return SetupMain(); }
