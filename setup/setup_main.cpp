// SETUP.EXE's process entry. Kept out of the library so that the Windows tests can link the steps.
#include "runtime/code_page.h"
#include "runtime/error_report.h"
#include "setup/run_setup.h"
#include "setup/setup_config.h"

#include <windows.h>

#include <vector>

namespace {

// The program names its own file and the volumes beside it through the ANSI functions, which write a character
// that the code page lacks as "?": the path then names nothing, and the run would end with a bare I/O error.
bool OwnPathFitsTheCodePage() {
    std::vector<wchar_t> path(MAX_PATH);
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) >= path.size())
        path.resize(path.size() * 2);
    BOOL lossy = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), static_cast<int>(length), nullptr, 0, nullptr,
                        &lossy);
    return !lossy;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearchToSystemFolder();
    // Paths are walked by characters of this code page: on East Asian Windows a "\" byte may end a character.
    SetAnsiCodePage(GetACP());
    if (!OwnPathFitsTheCodePage()) {
        MessageBoxA(nullptr, SetupConfig.SetupFolderText.c_str(), SetupConfig.ProductName.c_str(), MB_OK | MB_ICONSTOP);
        return 0;
    }
    GuardCallback([] { RunSetup(); });
    return 0;
}
