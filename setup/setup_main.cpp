// SETUP.EXE's process entry. Kept out of the library so that the Windows tests can link the steps.
#include "runtime/code_page.h"
#include "runtime/error_report.h"
#include "setup/run_setup.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearchToSystemFolder();
    // Paths are walked by characters of this code page: on East Asian Windows a "\" byte may end a character.
    SetAnsiCodePage(GetACP());
    GuardCallback([] { RunSetup(); });
    return 0;
}
