#include "runtime/ui.h"

#include "setup/install_state.h"
#include "setup/setup_config.h"

#include <string>

void CentreOnScreen(HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    const int x = InstallState.ScreenWidth / 2 - (rect.right - rect.left) / 2;
    const int y = InstallState.ScreenHeight / 2 - (rect.bottom - rect.top) / 2;
    SetWindowPos(window, HWND_TOP, x, y, 0, 0, SWP_NOSIZE);
}

void DrainMessageQueue() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool ConfirmTermination() {
    const std::string caption = "Exit " + SetupConfig.ProductName;
    return MessageBoxA(nullptr, SetupConfig.ConfirmExitText.c_str(), caption.c_str(), MB_YESNO) == IDYES;
}
