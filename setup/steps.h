#pragma once
// The procedures that the setup sequence calls in the screens, the payload pipeline and the system
// integration.
#include <windows.h>

LRESULT CALLBACK BackdropWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

INT_PTR CALLBACK LicenceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DestinationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK VolumeAssemblyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ExtractionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK GroupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void CreateStartMenuShortcut();
void RegisterUninstallEntry();
void LaunchInstalledProgram();

// The private message that the two long steps post to themselves to start their work.
inline constexpr UINT kWorkMessage = 32000;
