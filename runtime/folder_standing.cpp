#include "runtime/folder_security.h"

#include <aclapi.h>

#include <cstring>

// Apart from the descriptor (folder_security.cpp), which the uninstaller links alone: a program imports what the
// files it links call, whether or not it keeps their code.

namespace {

// What lets a holder change the folder or what is made in it: write, append (a new file or subfolder), delete,
// attributes, extended attributes, the list and the owner, and the generic rights that include them.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                      FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL | MAXIMUM_ALLOWED;

// TrustedInstaller, the service that owns the system's own folders (S-1-5-80-956008885-...).
bool IsTrustedInstaller(PSID sid) {
    static const DWORD kRids[] = {SECURITY_SERVICE_ID_BASE_RID, 956008885, 3418522649, 1831038044, 1853292631,
                                  2271478464};
    const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    const SID_IDENTIFIER_AUTHORITY* authority = GetSidIdentifierAuthority(sid);
    if (*GetSidSubAuthorityCount(sid) != 6 || std::memcmp(authority, &nt, sizeof nt) != 0) return false;
    for (DWORD i = 0; i < 6; ++i)
        if (*GetSidSubAuthority(sid, i) != kRids[i]) return false;
    return true;
}

// Who may change the folder without making it anyone's but the administrators': the system, the administrators,
// TrustedInstaller, the administrator this program runs as (the elevated token's user; Wine makes every file
// that user's), and CREATOR OWNER, which stands for whoever creates a file inside, here this program. CREATOR
// GROUP is not among them: it stands for the creator's primary group, which holds ordinary users.
class Trusted {
public:
    Trusted() {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            DWORD size = 0;
            if (!GetTokenInformation(token, TokenUser, User_, sizeof User_, &size)) User_[0] = 0;
            CloseHandle(token);
        }
    }
    bool operator()(PSID sid) const {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(User_);
        return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
               IsWellKnownSid(sid, WinCreatorOwnerSid) || IsTrustedInstaller(sid) ||
               (User_[0] != 0 && EqualSid(sid, user->User.Sid));
    }

private:
    alignas(TOKEN_USER) BYTE User_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
};

// Every entry that allows a change counts, an inherit-only one too: the files the setup program makes inside
// inherit it. Entries that deny only take away.
bool OnlyTrustedMayChange(PSID owner, PACL dacl) {
    const Trusted trusted;
    if (owner == nullptr || !trusted(owner)) return false; // an owner may always change the list
    if (dacl == nullptr) return false;                     // no list: everyone may do everything
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(dacl, index, &entry)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        // Object and callback entries are not what a folder of this kind has: not trusted.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        const auto* allow = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((allow->Mask & kChangeRights) != 0 && !trusted(const_cast<DWORD*>(&allow->SidStart))) return false;
    }
    return true;
}

// The privilege to take a folder over whose list does not let the administrators change it. Without it the
// owner still changes when the list allows it.
void EnableTakeOwnership() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    TOKEN_PRIVILEGES privileges = {1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
    if (LookupPrivilegeValueA(nullptr, SE_TAKE_OWNERSHIP_NAME, &privileges.Privileges[0].Luid))
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    CloseHandle(token);
}

} // namespace

FolderStanding ExamineFolder(const char* path) {
    // The attributes of the name itself: a junction or a link is not followed.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderStanding::Missing
                                                                              : FolderStanding::OthersMayChange;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FolderStanding::Linked;
    // A file of that name is no folder to enter: the caller finds that out as it did before.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FolderStanding::Missing;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return FolderStanding::OthersMayChange;
    }
    const bool protectedFolder = OnlyTrustedMayChange(owner, dacl);
    LocalFree(descriptor);
    return protectedFolder ? FolderStanding::OnlyAdministrators : FolderStanding::OthersMayChange;
}

bool ProtectFolder(const char* path) {
    EnableTakeOwnership();
    // The owner first: once the administrators own the folder they may always change its list.
    char* name = const_cast<char*>(path);
    DWORD status = SetNamedSecurityInfoA(name, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, AdministratorsSid(),
                                         nullptr, nullptr, nullptr);
    // The system passes the list's inheritable entries on to what is inside, where that inherits.
    if (status == ERROR_SUCCESS) {
        status = SetNamedSecurityInfoA(name, SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, CreatedFolderList(), nullptr);
    }
    SetLastError(status);
    return status == ERROR_SUCCESS;
}
