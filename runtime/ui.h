#pragma once
// Small user-interface helpers that every screen and step shares.
#include <windows.h>

#include <string>

// Moves the window so that its window rectangle is centred on a screen of the given size; to the top of the
// Z order, size unchanged.
void CentreOnScreen(HWND window, int screenWidth, int screenHeight);

// Dispatches every pending message of the thread, for any window; WM_QUIT is removed and dropped.
void DrainMessageQueue();

// "Exit <product>" / the question, Yes and No, no owner. True only for Yes.
bool ConfirmTermination(const std::string& productName, const std::string& question);
