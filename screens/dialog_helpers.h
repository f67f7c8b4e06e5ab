#pragma once
// The shared centring and termination question as every dialog of the setup asks them: the screen size and
// the texts come from the setup's records.
#include "runtime/ui.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"

#include <windows.h>

inline void CentreDialog(HWND dialog) {
    CentreOnScreen(dialog, InstallState.ScreenWidth, InstallState.ScreenHeight);
}

inline bool ConfirmExit() {
    return ConfirmTermination(SetupConfig.ProductName, SetupConfig.ConfirmExitText);
}
