// SETUP.EXE's process entry. Kept out of the library so that the Windows tests can link the steps.
#include "runtime/error_report.h"
#include "setup/run_setup.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearchToSystemFolder();
    GuardCallback([] { RunSetup(); });
    return 0;
}
