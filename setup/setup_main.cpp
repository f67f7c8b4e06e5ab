// SETUP.EXE's process entry. Kept out of the library so that the Windows tests can link the steps.
#include "runtime/code_page.h"
#include "runtime/error_report.h"
#include "setup/run_setup.h"
#include "setup/setup_config.h"

#include <windows.h>

namespace {

// The program names its own file and the volumes beside it through the ANSI functions, which write a character
// that the code page lacks as "?" or as a look-alike: the path then names nothing, and the run would end with a
// bare I/O error. So the ANSI form of its own path must name its own file.
bool OwnPathNamesItself() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return length > 0 && length < MAX_PATH && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Looked up rather than imported, like SetDefaultDllDirectories: one more import entry took the release build's
// import table over a 512-byte step of the file, and past the first disk's budget (scripts/size-report.sh).
unsigned SystemAnsiCodePage() {
    using GetAcpProc = UINT(WINAPI*)();
    const auto proc = reinterpret_cast<GetAcpProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetACP")));
    return proc != nullptr ? proc() : 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearchToSystemFolder();
    // Paths are walked by characters of this code page: on East Asian Windows a "\" byte may end a character.
    SetAnsiCodePage(SystemAnsiCodePage());
    if (!OwnPathNamesItself()) {
        MessageBoxA(nullptr, SetupConfig.SetupFolderText.c_str(), SetupConfig.ProductName.c_str(), MB_OK | MB_ICONSTOP);
        return 0;
    }
    GuardCallback([] { RunSetup(); });
    return 0;
}
