/*
 * Window helpers shared by the screens: centring a window, draining the message queue and the exit
 * question.
 */
#include "runtime/ui.h"

void CentreOnScreen(HWND window, int screenWidth, int screenHeight) {
    RECT rect;
    GetWindowRect(window, &rect);
    // For a 1024-pixel screen and a 300-pixel window, x = 512 - 150 = 362; each half rounds down.
    const int x = screenWidth / 2 - (rect.right - rect.left) / 2;
    const int y = screenHeight / 2 - (rect.bottom - rect.top) / 2;
    SetWindowPos(window, HWND_TOP, x, y, 0, 0, SWP_NOSIZE);
}

void DrainMessageQueue() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A WM_QUIT found here is discarded, so it cannot end a message loop that runs later.
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool ConfirmTermination(const std::string& productName, const std::string& question) {
    const std::string caption = "Exit " + productName;
    return MessageBoxA(nullptr, question.c_str(), caption.c_str(), MB_YESNO) == IDYES;
}
