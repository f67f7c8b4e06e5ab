#include "screens/destination_dialog.h"

#include "runtime/error_report.h"
#include "runtime/path.h"
#include "screens/dialog_helpers.h"
#include "screens/destination_rules.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <cstddef>
#include <string>
#include <utility>

namespace {

// A folder that the setup program creates gets an access list like the system's program folder, not its parent's:
// under a drive root it would inherit "Authenticated Users: Modify", and any user could then plant or replace the
// files that the elevated setup program and the uninstaller later open, start and delete. SYSTEM and the
// administrators have full control, users read and run; protected, so that nothing comes from the parent, and
// inherited by every file and subfolder. Spelled out as a self-relative descriptor: nothing to convert or to fail
// at run time, and no import.
template <int SubAuthorities>
struct AllowAce {
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    BYTE Revision, SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY Authority;
    DWORD SubAuthority[SubAuthorities];
};

struct FolderDescriptor {
    SECURITY_DESCRIPTOR_RELATIVE Header;
    ACL Dacl;
    AllowAce<1> System;
    AllowAce<2> Administrators, Users;
};
static_assert(sizeof(FolderDescriptor) == 20 + 8 + 20 + 24 + 24, "the descriptor's parts follow without padding");

constexpr BYTE kToFilesAndFolders = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// Aligned as its fields need: left alone, the compiler aligns a constant of this size to 32 bytes.
alignas(4) const FolderDescriptor kAdministratorsOnly = {
    {SECURITY_DESCRIPTOR_REVISION, 0, SE_SELF_RELATIVE | SE_DACL_PRESENT | SE_DACL_PROTECTED, 0, 0, 0,
     offsetof(FolderDescriptor, Dacl)},
    {ACL_REVISION, 0, sizeof(FolderDescriptor) - offsetof(FolderDescriptor, Dacl), 3, 0},
    {{ACCESS_ALLOWED_ACE_TYPE, kToFilesAndFolders, sizeof(AllowAce<1>)}, FILE_ALL_ACCESS, SID_REVISION, 1,
     SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID}},
    {{ACCESS_ALLOWED_ACE_TYPE, kToFilesAndFolders, sizeof(AllowAce<2>)}, FILE_ALL_ACCESS, SID_REVISION, 2,
     SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}},
    {{ACCESS_ALLOWED_ACE_TYPE, kToFilesAndFolders, sizeof(AllowAce<2>)}, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE,
     SID_REVISION, 2, SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}},
};

} // namespace

// The system only reads the attributes and the descriptor.
const SECURITY_ATTRIBUTES CreatedFolderSecurity = {sizeof CreatedFolderSecurity,
                                                   const_cast<FolderDescriptor*>(&kAdministratorsOnly), FALSE};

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

void AcceptDestination(HWND dialog) {
    // Stored before the check: an abort's clean-up looks wherever the last OK pointed.
    InstallState.DestinationDir = ItemText(dialog, kDestinationEdit);
    // Every file must be creatable under its staged name: a folder too long for that is refused before anything
    // is created in it.
    if (!IsAcceptableDestination(InstallState.DestinationDir) ||
        !LeavesRoomForInstalledFiles(FullPath(InstallState.DestinationDir))) {
        MessageBeep(0);
    } else if (MakeAndEnterDirectory(InstallState.DestinationDir)) {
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
