// The group dialog: the name of the Start-menu group that the shortcut goes into.
#include "runtime/error_report.h"
#include "screens/dialog_helpers.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <string>
#include <utility>

namespace {

constexpr int kGroupEdit = 102;

} // namespace

INT_PTR CALLBACK GroupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return GuardCallback([&]() -> INT_PTR {
        if (message == WM_INITDIALOG) {
            SetWindowTextA(dialog, "Program Group");
            CentreDialog(dialog);
            SetDlgItemTextA(dialog, kGroupEdit, SetupConfig.GroupName.c_str());
            SetFocus(GetDlgItem(dialog, IDOK));
        } else if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
            std::string name = ItemText(dialog, kGroupEdit);
            InstallState.StartupFolderFlag = 0;
            SetupConfig.GroupName = std::move(name); // an emptied name too
            EndDialog(dialog, 1);
        } else if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_DESTROY) {
            // Cancel asks nothing: the installation is complete, only the shortcut is skipped.
            EndDialog(dialog, 0);
        }
        return 0;
    });
}
