#include "runtime/folder_security.h"

#include <cstddef>

namespace {

// SYSTEM and the administrators have full control, users read and run; protected, so that nothing comes from the
// parent, and inherited by every file and subfolder: the list of the system's program folder. Without it a folder
// made directly under a drive root inherits "Authenticated Users: Modify", and any user could plant or replace
// the files that the elevated programs later open, start and delete. Spelled out as a self-relative descriptor:
// nothing to convert or to fail at run time.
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

PSID AdministratorsSid() { return const_cast<BYTE*>(&kAdministratorsOnly.Administrators.Revision); }

PACL CreatedFolderList() { return const_cast<ACL*>(&kAdministratorsOnly.Dacl); }
