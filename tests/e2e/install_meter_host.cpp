// Shows the setup program's "IProgress" template with the progress meter prepared and drawn once for the
// fraction given on the command line ("<done> <total>"), then waits for Cancel. The caption turns to
// "Meter drawn" once the bar and text are on the screen, so that a scenario knows when to look.
#include "runtime/error_report.h"
#include "screens/progress_meter.h"
#include "setup/install_state.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr UINT kDrawMessage = WM_APP + 1;
std::int32_t Done = 0;
std::int32_t Total = 1;

INT_PTR CALLBACK MeterHostProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return GuardCallback([&]() -> INT_PTR {
        if (message == WM_INITDIALOG) {
            PrepareProgressMeter(dialog);
            PostMessageA(dialog, kDrawMessage, 0, 0);
        } else if (message == kDrawMessage) {
            // The dialog and its frame control paint first; the meter does not take part in painting.
            RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            UpdateProgressMeter(Done, Total, false);
            GdiFlush();
            SetWindowTextA(dialog, "Meter drawn");
        } else if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            ReleaseProgressMeter();
            EndDialog(dialog, 0);
        }
        return 0;
    });
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    char* rest = nullptr;
    Done = static_cast<std::int32_t>(std::strtol(commandLine, &rest, 10));
    Total = static_cast<std::int32_t>(std::strtol(rest, nullptr, 10));
    if (Total <= 0) return 2;
    InstallState.ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    InstallState.ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    return static_cast<int>(DialogBoxParamA(instance, "IProgress", nullptr, MeterHostProc, 0));
}
