#pragma once
// The shared centring and termination question as every dialog of the setup asks them: the screen size and
// the texts come from the setup's records.
#include "runtime/ui.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"

#include <windows.h>

#include <string>

inline void CentreDialog(HWND dialog) {
    CentreOnScreen(dialog, InstallState.ScreenWidth, InstallState.ScreenHeight);
}

// An edit control's text. 255 including the terminating zero, so at most 254 characters arrive.
inline std::string ItemText(HWND dialog, int id) {
    constexpr int kTextLimit = 255;
    char text[kTextLimit] = {};
    GetDlgItemTextA(dialog, id, text, kTextLimit);
    return text;
}

inline bool ConfirmExit() {
    return ConfirmTermination(SetupConfig.ProductName, SetupConfig.ConfirmExitText);
}
