#pragma once
// The access list of a folder that the elevated programs keep their files in: only the administrators and the
// system may change it. The setup program gives it to the destination it creates (or to an existing one, once the
// user agrees), the uninstaller to the folder of its temporary copy.
#include <windows.h>

// Given at creation: the folder never has its parent's list, not even for a moment.
extern const SECURITY_ATTRIBUTES CreatedFolderSecurity;
// Its access list, and the Administrators group, which ProtectFolder makes a folder's owner.
PACL CreatedFolderList();
PSID AdministratorsSid();

enum class FolderStanding {
    Missing,         // nothing of that name: the folder is made with CreatedFolderSecurity
    OnlyAdministrators,
    Linked,          // a junction or a symbolic link: it leads somewhere else
    OthersMayChange, // its owner or its list lets someone else change it (or it cannot be read)
};

FolderStanding ExamineFolder(const char* path);

// Gives an existing folder CreatedFolderSecurity's list with the Administrators as its owner; what is inside and
// inherits its list takes it over. False with the system's error as the last error.
bool ProtectFolder(const char* path);
