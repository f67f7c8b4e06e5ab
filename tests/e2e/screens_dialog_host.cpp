// A stand-in for the setup sequence that runs one of the screens on its own, so that a scenario can see
// what it left in the install state. Usage: <host> <template or "Backdrop"> <report file>.
// The report holds "name=value" lines: for a dialog its result, GroupName, DestinationDir,
// StartupFolderFlag and the current directory; for the backdrop what a close request leaves behind.
#include "runtime/error_report.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

DLGPROC ProcedureOf(const std::string& name) {
    if (name == "License") return LicenceDialogProc;
    if (name == "Main") return DestinationDialogProc;
    if (name == "Group") return GroupDialogProc;
    return nullptr;
}

int WriteReport(const std::string& reportPath, const std::string& report) {
    FILE* file = std::fopen(reportPath.c_str(), "wb");
    if (file == nullptr) return 3;
    std::fputs(report.c_str(), file);
    std::fclose(file);
    return 0;
}

int RunDialog(const std::string& name, const std::string& reportPath) {
    const DLGPROC procedure = ProcedureOf(name);
    if (procedure == nullptr) return 2;
    // A value that no dialog stores, so that the group dialog's store of 0 shows.
    InstallState.StartupFolderFlag = 7;
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), name.c_str(), nullptr, procedure, 0);
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    return WriteReport(reportPath, "Result=" + std::to_string(result) + "\nGroupName=" + SetupConfig.GroupName +
                                       "\nDestinationDir=" + InstallState.DestinationDir +
                                       "\nStartupFolderFlag=" + std::to_string(InstallState.StartupFolderFlag) +
                                       "\nCurrentDir=" + current + "\n");
}

HWND CreateBackdrop(HINSTANCE instance) {
    return CreateWindowExA(0, "MLSetUp", "Installation", WS_POPUP | WS_VISIBLE, 0, 0, InstallState.ScreenWidth,
                           InstallState.ScreenHeight, nullptr, nullptr, instance, nullptr);
}

// Empties the queue and counts the quit messages in it.
int TakeQuits() {
    int quits = 0;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) ++quits;
        else DispatchMessageA(&message);
    }
    return quits;
}

// The backdrop window as the setup sequence makes it, then a close request; and the window procedure
// called directly with WM_DESTROY and WM_PAINT on a window that stays, and whether a paint leaves any of
// the window to be painted again. (How many of the two quits that a close request posts are still queued
// once the window is gone is the platform's matter: Wine keeps one.)
int CloseBackdrop(const std::string& reportPath) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA backdropClass{};
    backdropClass.style = CS_PARENTDC;
    backdropClass.lpfnWndProc = BackdropWindowProc;
    backdropClass.hInstance = instance;
    backdropClass.lpszClassName = "MLSetUp";
    RegisterClassA(&backdropClass);

    InstallState.BackdropWindow = CreateBackdrop(instance);
    TakeQuits();
    SendMessageA(InstallState.BackdropWindow, WM_CLOSE, 0, 0);
    const int closeQuits = TakeQuits();
    const bool closedWindowAlive = IsWindow(InstallState.BackdropWindow);

    InstallState.BackdropWindow = CreateBackdrop(instance);
    TakeQuits();
    BackdropWindowProc(InstallState.BackdropWindow, WM_DESTROY, 0, 0);
    const int destroyQuits = TakeQuits();
    BackdropWindowProc(InstallState.BackdropWindow, WM_PAINT, 0, 0);
    const int paintQuits = TakeQuits();
    InvalidateRect(InstallState.BackdropWindow, nullptr, FALSE);
    UpdateWindow(InstallState.BackdropWindow); // one paint, sent to the window procedure
    const bool paintPending = GetUpdateRect(InstallState.BackdropWindow, nullptr, FALSE);

    return WriteReport(reportPath, "CloseQuits=" + std::to_string(closeQuits) +
                                       "\nClosedWindowAlive=" + std::to_string(closedWindowAlive) +
                                       "\nDestroyQuits=" + std::to_string(destroyQuits) +
                                       "\nPaintQuits=" + std::to_string(paintQuits) +
                                       "\nPaintPendingAfterPaint=" + std::to_string(paintPending) + "\n");
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    // The two arguments are plain words without blanks: the template, then the report's path.
    const std::string arguments = commandLine;
    const std::size_t blank = arguments.find(' ');
    if (blank == std::string::npos) return 2;
    const std::string name = arguments.substr(0, blank);
    const std::string reportPath = arguments.substr(blank + 1);
    InstallState.ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    InstallState.ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    return GuardCallback([&] { return name == "Backdrop" ? CloseBackdrop(reportPath) : RunDialog(name, reportPath); });
}
