// A window whose procedure raises an I/O error ("File not found") once its message loop runs. The error
// passes through GuardCallback into the run-time layer's fatal error report, exactly as in the setup
// program, so the scenarios can see the report's box, the disabled window behind it and the exit code.
#include "runtime/error_report.h"
#include "runtime/exception.h"

#include <windows.h>

namespace {

constexpr UINT kFailNow = WM_APP + 1;

LRESULT CALLBACK FailingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return GuardCallback([&]() -> LRESULT {
        if (message == kFailNow) throw EInOutError(2);
        return DefWindowProcA(window, message, wParam, lParam);
    });
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = FailingWindowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "HerdFatalErrorProbe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("HerdFatalErrorProbe", "Probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                nullptr, nullptr, instance, nullptr);
    PostMessageA(window, kFailNow, 0, 0);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // Not reached: the report ends the process with exit code 1.
    return 0;
}
