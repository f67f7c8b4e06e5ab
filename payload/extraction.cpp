#include "setup/steps.h"

INT_PTR CALLBACK ExtractionDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    // Not built yet: the step ends with 1 at once.
    if (message == WM_INITDIALOG) EndDialog(dialog, 1);
    return 0;
}
