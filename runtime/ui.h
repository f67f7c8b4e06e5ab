#pragma once
// Small user-interface helpers that every screen and step shares.
#include <windows.h>

// Moves the window so that its window rectangle is centred on the screen (InstallState's screen size);
// to the top of the Z order, size unchanged.
void CentreOnScreen(HWND window);

// Dispatches every pending message of the thread, for any window; WM_QUIT is removed and dropped.
void DrainMessageQueue();

// "Exit <product>" / ConfirmExitText, Yes and No, no owner. True only for Yes.
bool ConfirmTermination();
