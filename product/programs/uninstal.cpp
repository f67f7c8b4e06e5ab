// TapeHerdsman's uninstaller. The installer keeps no log, so what to remove comes from the build (the
// product's file list) and from the system: shortcuts that start this folder's main program, and the
// uninstall entry that names this uninstaller.
#include "product/programs/installed_files.h"
#include "product/programs/uninstall_plan.h"
#include "payload/install_transaction.h"
#include "payload/run_claim.h"
#include "runtime/exception.h"
#include "runtime/file_handle.h"
#include "runtime/folder_security.h"

#include <windows.h>

#include <bcrypt.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kUninstallerFile[] = "UnInstal.Exe";

std::string Caption() { return std::string(kProductName) + " Uninstall"; }

int Tell(const std::string& text, UINT icon) {
    return MessageBoxA(nullptr, text.c_str(), Caption().c_str(), MB_OK | icon);
}

// Says why the uninstaller stops, its text joined from the parts, and gives the exit code 1. One joining
// routine for every such text keeps the program small: each chain of string additions costs code of its own.
int Stop(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text += part;
    Tell(text, MB_ICONSTOP);
    return 1;
}

std::string OwnPath() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) return std::string(path.data(), length);
        path.resize(path.size() * 2);
    }
}

std::string FullPath(const std::string& path) {
    char full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

// A path in its long form: the uninstaller may be started through an 8.3 path, and the entry and the shortcuts
// hold long ones.
std::string LongPath(const std::string& path) {
    char expanded[MAX_PATH * 2] = {};
    const DWORD size = GetLongPathNameA(path.c_str(), expanded, sizeof expanded);
    return size > 0 && size < sizeof expanded ? std::string(expanded, size) : path;
}

std::string FullLongPath(const std::string& path) { return LongPath(FullPath(path)); }

// A string value of a key, with environment references expanded; empty when it is missing.
std::string ReadText(HKEY key, const char* subkey, const char* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(key, subkey, 0, KEY_READ, &opened) != ERROR_SUCCESS) return {};
    char data[MAX_PATH * 2] = {};
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    const LONG status = RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    if (type == REG_SZ) return data;
    char expanded[MAX_PATH * 2] = {};
    const DWORD length = ExpandEnvironmentStringsA(data, expanded, sizeof expanded);
    return length > 0 && length <= sizeof expanded ? expanded : data;
}

// The uninstall entries (subkey names) whose uninstaller is the one in folder.
std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> entries;
    HKEY uninstall = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &uninstall) != ERROR_SUCCESS) return entries;
    const std::string uninstaller = FullLongPath(PathJoin(folder, kUninstallerFile));
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        const LONG status = RegEnumKeyExA(uninstall, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) continue;
        const std::string program = UninstallCommandProgram(ReadText(uninstall, name, "UnInstallString"));
        if (!program.empty() && SamePath(FullLongPath(program), uninstaller)) entries.emplace_back(name);
    }
    RegCloseKey(uninstall);
    return entries;
}

// Where a shortcut points, read from the shortcut file's bytes; empty when they are no shortcut.
std::string ShortcutTarget(const std::string& bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (memory == nullptr) return {};
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(GlobalLock(memory)));
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return {};
    }
    std::string target;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistStream* persist = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)))) {
            char buffer[MAX_PATH * 2] = {};
            if (SUCCEEDED(persist->Load(stream)) &&
                link->GetPath(buffer, sizeof buffer, nullptr, SLGP_RAWPATH) == S_OK) {
                target = buffer;
            }
            persist->Release();
        }
        link->Release();
    }
    stream->Release();
    return target;
}

// Removes the shortcut at path when it starts mainProgram. The file is opened once, without following a reparse
// point, and read and deleted through that one handle: a junction or link swapped in after the check cannot
// redirect the delete. False when a shortcut that starts it could not be deleted.
bool RemoveShortcutIfItStarts(const std::string& path, const std::string& mainProgram) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    BY_HANDLE_FILE_INFORMATION information = {};
    std::string bytes;
    if (GetFileInformationByHandle(file, &information) &&
        !(information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
        information.nFileSizeHigh == 0 && information.nFileSizeLow <= 1024 * 1024) {
        bytes.resize(information.nFileSizeLow);
        DWORD read = 0;
        if (!ReadFile(file, bytes.data(), information.nFileSizeLow, &read, nullptr)) read = 0;
        bytes.resize(read);
    }
    const std::string target = bytes.empty() ? std::string() : ShortcutTarget(bytes);
    bool removed = true;
    if (!target.empty() && SamePath(FullLongPath(target), mainProgram)) {
        FILE_DISPOSITION_INFO disposition = {TRUE};
        removed = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(file);
    return removed;
}

// Removes the shortcut files in folder that start the main program in the installation folder; those that
// could not be removed go to failed.
void RemoveShortcutsTo(const std::string& folder, const std::string& mainProgram, std::vector<std::string>* failed) {
    if (folder.empty()) return;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(PathJoin(folder, "*.lnk").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string path = PathJoin(folder, entry.cFileName);
        if (!RemoveShortcutIfItStarts(path, mainProgram)) failed->push_back(path);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

// The main program, an uninstall entry that names this folder's uninstaller, or the journal of an installation
// that was interrupted: the product is there.
bool InstalledIn(const std::string& folder) {
    return FileExists(PathJoin(folder, kMainProgramFile)) || !EntriesOf(folder).empty() ||
           FileExists(PathJoin(folder, JournalName(kMainProgramFile)));
}

int StopNotInstalled(const std::string& folder) {
    return Stop({kProductName, " is not installed in ", folder, "; nothing was removed."});
}

// Says why the claim of this run was not made: another run holds it, or something else is in its way.
int StopUnclaimed(const RunClaim& claim) {
    if (claim.Result == ClaimResult::Busy) {
        return Stop({"Another setup program or uninstaller of ", kProductName,
                     " is running; nothing was removed.\r\n\r\nLet it finish, then start the uninstaller again."});
    }
    return Stop({"The uninstaller cannot make sure that no other setup program or uninstaller of ", kProductName,
                 " is running: ", claim.Path, " cannot be made (", IoErrorText(static_cast<int>(claim.Error)),
                 "); nothing was removed.\r\n\r\nIf none is running, an administrator may delete ", claim.Path,
                 "; then start the uninstaller again."});
}

// The system's random generator, from its own bcrypt.dll loaded by full path: imported, the DLL (no known DLL)
// would be looked for in the uninstaller's folder first, before any of its code runs. Null when missing.
using GenRandomProc = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);
GenRandomProc SystemRandom() {
    char system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const HMODULE bcrypt =
        LoadLibraryExA(PathJoin(system, "bcrypt.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (bcrypt == nullptr) return nullptr;
    return reinterpret_cast<GenRandomProc>(reinterpret_cast<void (*)()>(GetProcAddress(bcrypt, "BCryptGenRandom")));
}

// A new folder under the temporary folder with a random name: no other process can have prepared it, or a file in
// it, for this run. It gets the administrators-only list at creation, not the temporary folder's, which lets the
// user's own unelevated programs change what is in it before the elevated copy starts. Empty when none could be
// made.
std::string NewCopyFolder(const std::string& temp) {
    const GenRandomProc generate = SystemRandom();
    if (generate == nullptr) return {};
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned char random[16];
        if (!BCRYPT_SUCCESS(generate(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) break;
        std::string name = "UnInstal-";
        for (const unsigned char byte : random) {
            name += "0123456789abcdef"[byte >> 4];
            name += "0123456789abcdef"[byte & 15];
        }
        const std::string folder = PathJoin(temp, name);
        if (CreateDirectoryA(folder.c_str(), const_cast<SECURITY_ATTRIBUTES*>(&CreatedFolderSecurity)))
            return folder;
    }
    return {};
}

// Both files, read from their starts, hold the same bytes.
bool SameContents(HANDLE a, HANDLE b) {
    char left[16384], right[16384];
    for (;;) {
        DWORD gotLeft = 0, gotRight = 0;
        if (!ReadFile(a, left, sizeof left, &gotLeft, nullptr) || !ReadFile(b, right, sizeof right, &gotRight, nullptr))
            return false;
        if (gotLeft != gotRight || !std::equal(left, left + gotLeft, right)) return false;
        if (gotLeft == 0) return true;
    }
}

// The uninstaller's copy: a file in a folder of its own, both open through handles that the copy inherits and
// holds to its end, and that delete them when they close (the file's handle was opened first, so it closes
// first and leaves the folder empty). The file is opened without write or delete sharing and compared with this
// program through that handle, so nothing can replace it between the copy and the start.
struct TemporaryCopy {
    std::string Program;
    HANDLE File = INVALID_HANDLE_VALUE;
    HANDLE Folder = INVALID_HANDLE_VALUE;
};

// Copies this program into a new file: the folder is new, the name free, and CREATE_NEW writes through nothing that
// may appear under it meanwhile. Not through the file layer: the copy is not the product's, and the kill points
// count only the removal's file operations.
bool CopyInto(const std::string& self, const std::string& path) {
    const HANDLE source = CreateFileA(self.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    const HANDLE target = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool copied = source != INVALID_HANDLE_VALUE && target != INVALID_HANDLE_VALUE;
    char buffer[16384];
    for (DWORD got = 1; copied && got > 0;) {
        DWORD written = 0;
        copied = ReadFile(source, buffer, sizeof buffer, &got, nullptr) &&
                 WriteFile(target, buffer, got, &written, nullptr) && written == got;
    }
    if (source != INVALID_HANDLE_VALUE) CloseHandle(source);
    if (target != INVALID_HANDLE_VALUE) copied = CloseHandle(target) && copied;
    return copied;
}

bool MakeTemporaryCopy(const std::string& self, const std::string& temp, TemporaryCopy* copy) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    const std::string folder = NewCopyFolder(temp);
    if (folder.empty()) return false;
    // Opened while the folder is empty; the inherited handle is made after the file's.
    HANDLE folderHandle = CreateFileA(folder.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr);
    copy->Program = PathJoin(folder, kUninstallerFile);
    if (folderHandle != INVALID_HANDLE_VALUE && CopyInto(self, copy->Program)) {
        copy->File = CreateFileA(copy->Program.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, &inherited,
                                 OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
    HANDLE original = CreateFileA(self.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    const bool same = copy->File != INVALID_HANDLE_VALUE && original != INVALID_HANDLE_VALUE &&
                      SameContents(copy->File, original);
    if (original != INVALID_HANDLE_VALUE) CloseHandle(original);
    if (same) {
        DuplicateHandle(GetCurrentProcess(), folderHandle, GetCurrentProcess(), &copy->Folder, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    } else if (copy->File != INVALID_HANDLE_VALUE) {
        CloseHandle(copy->File);
        copy->File = INVALID_HANDLE_VALUE;
    }
    if (folderHandle != INVALID_HANDLE_VALUE) CloseHandle(folderHandle);
    if (!same) RemoveDirectoryA(folder.c_str());
    return same;
}

void CloseTemporaryCopy(const TemporaryCopy& copy) {
    if (copy.File != INVALID_HANDLE_VALUE) CloseHandle(copy.File);
    if (copy.Folder != INVALID_HANDLE_VALUE) CloseHandle(copy.Folder);
}

// First run: ask, copy this program to the temporary folder and start the copy on the installation folder.
int AskAndHandOver() {
    // Held until this process ends; the copy takes it over once this process has gone.
    if (const RunClaim claim = ClaimRun(kMainProgramFile); claim.Result != ClaimResult::Held)
        return StopUnclaimed(claim);
    const std::string self = OwnPath();
    const std::string folder = LongPath(FolderPart(self));
    if (!InstalledIn(folder)) return StopNotInstalled(folder);
    const std::string question = "Do you want to remove " + std::string(kProductName) +
                                 " and all of its components from this computer?";
    if (MessageBoxA(nullptr, question.c_str(), Caption().c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;

    char tempFolder[MAX_PATH] = {};
    const DWORD tempLength = GetTempPathA(MAX_PATH, tempFolder);
    if (tempLength == 0 || tempLength >= MAX_PATH)
        return Stop({"The temporary folder could not be found; nothing was removed."});
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    // The copy runs from a file that deletes itself, and its folder, when the last handles close: the copy
    // inherits them and holds them until it ends, so nothing of it stays behind and no restart is needed.
    TemporaryCopy temporary;
    if (!MakeTemporaryCopy(self, tempFolder, &temporary))
        return Stop({"The uninstaller could not copy itself to the temporary folder ", tempFolder,
                     "; nothing was removed."});
    const std::string& copy = temporary.Program;

    // The copy checks through this handle that the process which asked is this uninstaller.
    HANDLE parent = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &parent,
                    SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0);
    HANDLE ready = CreateEventA(&inherited, TRUE, FALSE, nullptr);
    std::string commandLine = "\"" + copy + "\" " +
                              RemovalArguments(reinterpret_cast<std::uintptr_t>(parent),
                                               reinterpret_cast<std::uintptr_t>(ready),
                                               reinterpret_cast<std::uintptr_t>(temporary.File), folder);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The copy works from the temporary folder, so that no process keeps the installation folder busy.
    const bool started = parent && ready &&
                         CreateProcessA(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        tempFolder, &startup, &process);
    CloseTemporaryCopy(temporary);
    if (!started) return Stop({"The uninstaller could not be started from ", copy, "; nothing was removed."});
    // This process must still be alive when the copy checks it; the copy then waits for its end.
    const HANDLE either[] = {ready, process.hProcess};
    WaitForMultipleObjects(2, either, FALSE, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(ready);
    CloseHandle(parent);
    return 0;
}

DWORD ParentProcessId() {
    DWORD parent = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    return parent;
}

// The second run acts only for a live first run: the process that started it, running this folder's
// uninstaller. A command line typed by hand carries no such handle.
bool StartedByFirstRun(HANDLE parent, const std::string& folder) {
    if (!parent || WaitForSingleObject(parent, 0) != WAIT_TIMEOUT) return false;
    const DWORD id = GetProcessId(parent);
    if (id == 0 || id != ParentProcessId()) return false;
    char image[MAX_PATH * 2] = {};
    DWORD length = sizeof image;
    if (!QueryFullProcessImageNameA(parent, 0, image, &length)) return false;
    // One of the two may be spelt with short (8.3) names, depending on how the first run was started.
    return SamePath(FullLongPath(std::string(image, length)), FullLongPath(PathJoin(folder, kUninstallerFile)));
}

// The files that the installer never overwrites may hold the user's work: removed only when the user says so.
std::vector<std::string> AskAboutData(const std::vector<std::string>& kept) {
    std::vector<std::string> present;
    for (const std::string& path : kept) {
        if (FileExists(path)) present.push_back(path);
    }
    if (present.empty()) return present;
    std::string question = "These files may hold your data:";
    for (const std::string& path : present) question += "\r\n" + path;
    question += "\r\n\r\nDo you want to remove them too?";
    if (MessageBoxA(nullptr, question.c_str(), Caption().c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
        IDYES) {
        return {};
    }
    return present;
}

// The copy's folder goes before the copy ends: the copy's file, still running, moves up into the temporary
// folder through the inherited handle (the one open handle, without delete sharing), and is deleted there when
// that handle closes with the process. A file deleted while it runs would stay until the process ends, and so
// would its folder.
class CopyFolderLeaver {
public:
    explicit CopyFolderLeaver(HANDLE copyFile) : CopyFile_(copyFile) {}
    CopyFolderLeaver(const CopyFolderLeaver&) = delete;
    CopyFolderLeaver& operator=(const CopyFolderLeaver&) = delete;
    ~CopyFolderLeaver() {
        std::string folder = FolderPart(OwnPath());
        if (folder.size() > 1) folder.pop_back();
        const std::string temp = FolderPart(folder);
        const std::string leaf = folder.substr(temp.size());
        if (leaf.rfind("UnInstal-", 0) != 0) return;
        const std::string target = "\\??\\" + temp + leaf + ".Exe";
        std::vector<wchar_t> wide(target.size() + 1);
        const int units = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
        if (units <= 1) return;
        std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + static_cast<std::size_t>(units) * sizeof(wchar_t));
        FILE_RENAME_INFO header = {}; // no replacing, no root folder: the name is a full path
        header.FileNameLength = static_cast<DWORD>((units - 1) * sizeof(wchar_t));
        std::memcpy(buffer.data(), &header, offsetof(FILE_RENAME_INFO, FileName));
        std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), wide.data(),
                    static_cast<std::size_t>(units) * sizeof(wchar_t));
        if (SetFileInformationByHandle(CopyFile_, FileRenameInfo, buffer.data(), static_cast<DWORD>(buffer.size())))
            RemoveDirectoryA(folder.c_str());
    }

private:
    HANDLE CopyFile_;
};

void RemoveShortcuts(const std::string& folder, std::vector<std::string>* failed) {
    CoInitialize(nullptr);
    const std::string mainProgram = FullLongPath(PathJoin(folder, kMainProgramFile));
    const std::string programs =
        ReadText(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                 "Programs");
    // The installer saves the shortcut in the installation folder when the registry names no Programs folder.
    for (const std::string& place : {programs, folder}) RemoveShortcutsTo(place, mainProgram, failed);
    CoUninitialize();
}

void RemoveEntries(const std::vector<std::string>& entries, std::vector<std::string>* failed) {
    HKEY uninstall = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_ALL_ACCESS, &uninstall) != ERROR_SUCCESS) return;
    for (const std::string& entry : entries) {
        if (RegDeleteKeyA(uninstall, entry.c_str()) != ERROR_SUCCESS) {
            failed->push_back("HKEY_LOCAL_MACHINE\\" + std::string(kUninstallKey) + "\\" + entry);
        }
    }
    RegCloseKey(uninstall);
}

// The copy runs from the user's temporary folder: a DLL planted there must not be loaded in its place.
void RestrictDllSearch() {
    using SetDefaultDllDirectoriesProc = BOOL(WINAPI*)(DWORD);
    const auto proc = reinterpret_cast<SetDefaultDllDirectoriesProc>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    if (proc != nullptr) proc(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryA("");
}

// Second run, from the temporary folder.
int RemoveProduct(const UninstallRequest& request) {
    const std::string folder = request.Folder;
    HANDLE parent = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(request.ParentHandle));
    if (!StartedByFirstRun(parent, folder)) {
        Stop({"This step of the uninstaller runs only when UnInstal.Exe starts it; nothing was removed.\r\n\r\n"
              "To remove ",
              kProductName, ", start UnInstal.Exe in its folder without arguments."});
        return 2;
    }
    const CopyFolderLeaver leaver(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(request.CopyHandle)));
    if (!InstalledIn(folder)) return StopNotInstalled(folder);
    HANDLE ready = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(request.ReadyEvent));
    SetEvent(ready);
    CloseHandle(ready);
    WaitForSingleObject(parent, 30000);
    CloseHandle(parent);

    if (const RunClaim claim = ClaimRun(kMainProgramFile, 30000); claim.Result != ClaimResult::Held)
        return StopUnclaimed(claim);

    std::vector<std::string> failed;
    char windowsDir[MAX_PATH] = {};
    GetWindowsDirectoryA(windowsDir, MAX_PATH);
    // Matched while every file is still there: an entry stored in short (8.3) spelling is lengthened through
    // the files it names.
    const std::vector<std::string> entries = EntriesOf(folder);
    std::vector<JournalEntry> productFiles;
    for (const InstalledFile& file : kInstalledFiles)
        productFiles.push_back({file.Place, std::string(file.Name)});
    InstallTransaction removal;
    removal.Prepare({folder, HelpFolder(windowsDir)}, kMainProgramFile,
                    PlanRemovalJournal(productFiles, kJoinedArchiveFile), nullptr);
    // An installation that was killed or crashed is finished or undone first: what is removed is then one whole
    // installation, and none of its staged or set-aside files is left behind. A removal that was killed is simply
    // carried on.
    const Recovery recovered = removal.Recover(false);
    if (recovered == Recovery::Foreign) {
        return Stop({removal.Obstacle(), " was not written by the setup program of ", kProductName,
                     " and was left as it is; nothing was removed.\r\n\r\nDelete it if no installation is running, "
                     "then start the uninstaller again."});
    }
    if (recovered == Recovery::Failed) {
        return Stop({"An interrupted installation in ", folder, " cannot be put in order: ", removal.Obstacle(),
                     " is in the way (", IoErrorText(static_cast<int>(removal.ObstacleError())),
                     "); nothing was removed.\r\n\r\nRemove it, or close the program that uses it, then start the "
                     "uninstaller again."});
    }
    // The help folder is the product's, not the installation's: its file is this one's only while the uninstall
    // entry names this folder.
    const FileRemovalPlan plan = PlanFileRemoval(kInstalledFiles, folder, windowsDir, !entries.empty());
    const std::vector<std::string> kept = AskAboutData(plan.Keep);
    try {
        removal.BeginRemoval();
    } catch (const Exception& error) {
        return Stop({"The uninstaller cannot write in ", folder, " (", error.Message(), "); nothing was removed."});
    }
    // The uninstaller goes last but for its entry: until then a removal that is cut off can be run again.
    const std::string uninstaller = PathJoin(folder, kUninstallerFile);
    constexpr DWORD kPatience = 5000; // the first run ending, the product still closing
    for (const std::string& path : plan.Remove) {
        if (!SamePath(path, uninstaller) && !removal.RemoveFile(path, kPatience)) failed.push_back(path);
    }
    for (const std::string& path : plan.Keep) {
        const bool keep = std::find(kept.begin(), kept.end(), path) != kept.end();
        if (!keep && !removal.RemoveFile(path, kPatience)) failed.push_back(path);
    }

    RemoveShortcuts(folder, &failed);
    // With files left behind, the entry and the uninstaller stay, so that it can be run again to finish the job.
    const bool entryKept = !failed.empty();
    if (!entryKept) {
        RemoveEntries(entries, &failed);
        if (failed.empty() && !removal.RemoveFile(uninstaller, kPatience)) failed.push_back(uninstaller);
    }
    removal.EndRemoval();

    // Only an empty folder goes: whatever else is in it belongs to the user.
    RemoveDirectoryA(folder.c_str());

    std::string report = std::string(kProductName) + " has been removed from your computer.";
    if (!kept.empty()) {
        report += "\r\n\r\nThese data files were kept:";
        for (const std::string& path : kept) report += "\r\n" + path;
    }
    if (!failed.empty()) {
        report += "\r\n\r\nThese items could not be removed:";
        for (const std::string& item : failed) report += "\r\n" + item;
        if (entryKept) report += "\r\n\r\nThe uninstall entry was kept: run the uninstaller again to remove them.";
    }
    Tell(report, failed.empty() ? MB_ICONINFORMATION : MB_ICONWARNING);
    return failed.empty() ? 0 : 1;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
    RestrictDllSearch();
    SetAnsiCodePage(GetACP());
    const std::optional<UninstallRequest> request = ParseUninstallArguments(arguments ? arguments : "");
    if (!request) {
        Stop({"Start the uninstaller without arguments to remove ", kProductName, "."});
        return 2;
    }
    return request->Remove ? RemoveProduct(*request) : AskAndHandOver();
}
