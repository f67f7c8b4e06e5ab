#include "screens/destination_dialog.h"

#include "runtime/error_report.h"
#include "runtime/exception.h"
#include "runtime/folder_security.h"
#include "runtime/path.h"
#include "runtime/text_template.h"
#include "screens/dialog_helpers.h"
#include "screens/destination_rules.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <cstddef>
#include <string>
#include <utility>

bool MakeAndEnterDirectory(std::string path) {
    // Only the last level is created; an existing folder or a missing parent shows when entering it. The access
    // list comes with the creation, so the folder never has its parent's, not even for a moment; an existing folder
    // keeps the one its owner chose.
    CreateDirectoryA(path.c_str(), const_cast<SECURITY_ATTRIBUTES*>(&CreatedFolderSecurity));
    if (!SetCurrentDirectoryA(path.c_str())) return false;
    InstallState.DestinationDir = std::move(path);
    return true;
}

namespace {

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return FolderPart(path);
}

constexpr int kDestinationEdit = 104;

void InitDestinationDialog(HWND dialog) {
    // Kept when the user cancels before any OK; the clean-up then looks there.
    InstallState.DestinationDir = ProgramFolder();
    SetWindowTextA(dialog, "Destination Directory");
    SetDlgItemTextA(dialog, kDestinationEdit, SetupConfig.DefaultDestination.c_str());
    CentreDialog(dialog);
    SetFocus(GetDlgItem(dialog, IDOK));
}

// The folder as Windows will resolve it ("C:" stands for the drive's current folder); empty when it cannot.
std::string FullPath(const std::string& path) {
    char full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : std::string();
}

int Tell(HWND dialog, const std::string& text, UINT style) {
    return MessageBoxA(dialog, text.c_str(), SetupConfig.ProductName.c_str(), style);
}

// The elevated setup program installs only into a folder that is the product's alone: one that it creates, with
// its protected list, or an existing one that only the administrators may change, or that the user lets it
// protect. An existing folder that is a link leads elsewhere, where this check has not looked.
bool TakesFolder(HWND dialog, const std::string& folder) {
    switch (ExamineFolder(folder.c_str())) {
    case FolderStanding::Missing:
    case FolderStanding::OnlyAdministrators:
        return true;
    case FolderStanding::Linked:
        Tell(dialog, FillIn(SetupConfig.LinkedFolderText, "%s", {folder}), MB_OK | MB_ICONSTOP);
        return false;
    case FolderStanding::OthersMayChange:
        break;
    }
    if (Tell(dialog, FillIn(SetupConfig.OpenFolderText, "%s", {folder}), MB_YESNO | MB_ICONWARNING) != IDYES)
        return false;
    if (ProtectFolder(folder.c_str())) return true;
    const std::string reason = IoErrorText(static_cast<int>(GetLastError()));
    Tell(dialog, FillIn(SetupConfig.UnprotectedFolderText, "%s", {folder, reason}), MB_OK | MB_ICONSTOP);
    return false;
}

void AcceptDestination(HWND dialog) {
    // Stored before the check: an abort's clean-up looks wherever the last OK pointed.
    InstallState.DestinationDir = ItemText(dialog, kDestinationEdit);
    const std::string& folder = InstallState.DestinationDir;
    const std::string full = FullPath(folder);
    // A drive's top folder is refused as typed ("C:") and as resolved ("C:\TAPE\.."): every user may add files
    // there, and its list is passed on to what the setup program makes in it.
    if (IsRootFolder(folder) || IsRootFolder(full)) {
        Tell(dialog, FillIn(SetupConfig.RootFolderText, "%s", {folder}), MB_OK | MB_ICONSTOP);
        // Every file must be creatable under its staged name: a folder too long for that is refused before
        // anything is created in it.
    } else if (!IsAcceptableDestination(folder) || !LeavesRoomForInstalledFiles(full)) {
        MessageBeep(0);
    } else if (TakesFolder(dialog, folder) && MakeAndEnterDirectory(folder)) {
        EndDialog(dialog, 1);
    }
}

} // namespace

INT_PTR CALLBACK DestinationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return GuardCallback([&]() -> INT_PTR {
        if (message == WM_INITDIALOG) {
            InitDestinationDialog(dialog);
        } else if (message == WM_COMMAND) {
            const WORD command = LOWORD(wParam);
            if (command == IDOK) AcceptDestination(dialog);
            if (command == IDCANCEL && ConfirmExit()) EndDialog(dialog, 0);
        } else if (message == WM_DESTROY) {
            EndDialog(dialog, 0);
        }
        return 0;
    });
}
