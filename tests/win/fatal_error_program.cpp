// A window whose procedure raises an I/O error ("File not found") while it is created. The error passes
// through GuardCallback into the run-time layer's fatal error report, exactly as in the setup program, so
// the scenarios can see the report's box and exit code.
#include "runtime/error_report.h"
#include "runtime/exception.h"

#include <windows.h>

namespace {

LRESULT CALLBACK FailingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return GuardCallback([&]() -> LRESULT {
        if (message == WM_CREATE) throw EInOutError(2);
        return DefWindowProcA(window, message, wParam, lParam);
    });
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = FailingWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "HerdFatalErrorProbe";
    RegisterClassA(&windowClass);
    CreateWindowA("HerdFatalErrorProbe", "Probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                  nullptr, instance, nullptr);
    // Not reached: the report ends the process with exit code 1.
    return 0;
}
