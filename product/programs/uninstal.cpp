// TapeHerdsman's uninstaller. The installer keeps no log, so what to remove comes from the build (the
// product's file list) and from the system: shortcuts that start this folder's main program, and the
// uninstall entry that names this uninstaller.
#include "product/programs/installed_files.h"
#include "product/programs/uninstall_plan.h"

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr char kUninstallerFile[] = "UnInstal.Exe";

std::string Caption() { return std::string(kProductName) + " Uninstall"; }

int Tell(const std::string& text, UINT icon) {
    return MessageBoxA(nullptr, text.c_str(), Caption().c_str(), MB_OK | icon);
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

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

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
    const std::string uninstaller = FullPath(PathJoin(folder, kUninstallerFile));
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        const LONG status = RegEnumKeyExA(uninstall, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) continue;
        const std::string program = UninstallCommandProgram(ReadText(uninstall, name, "UnInstallString"));
        if (!program.empty() && SamePath(FullPath(program), uninstaller)) entries.emplace_back(name);
    }
    RegCloseKey(uninstall);
    return entries;
}

// Where a shortcut file points, or empty when it cannot be read as one.
std::string ShortcutTarget(const std::string& path) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        return {};
    }
    std::string target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        std::wstring widePath(path.size() + 1, L'\0');
        const int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath.data(),
                                              static_cast<int>(widePath.size()));
        char buffer[MAX_PATH * 2] = {};
        if (units > 0 && SUCCEEDED(file->Load(widePath.c_str(), STGM_READ)) &&
            link->GetPath(buffer, sizeof buffer, nullptr, SLGP_RAWPATH) == S_OK) {
            target = buffer;
        }
        file->Release();
    }
    link->Release();
    return target;
}

// The shortcut files in folder that start the main program in the installation folder.
std::vector<std::string> ShortcutsTo(const std::string& folder, const std::string& mainProgram) {
    std::vector<std::string> found;
    if (folder.empty()) return found;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(PathJoin(folder, "*.lnk").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string path = PathJoin(folder, entry.cFileName);
        const std::string target = ShortcutTarget(path);
        if (!target.empty() && SamePath(FullPath(target), mainProgram)) found.push_back(path);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

// A file that is still open (the first uninstaller ending, the product still running) gets a few
// seconds to be let go.
bool DeleteWithPatience(const std::string& path) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (DeleteFileA(path.c_str()) || !FileExists(path)) return true;
        Sleep(100);
    }
    return false;
}

// The main program or an uninstall entry that names this folder's uninstaller: the product is there.
bool InstalledIn(const std::string& folder) {
    return FileExists(PathJoin(folder, kMainProgramFile)) || !EntriesOf(folder).empty();
}

std::string NotInstalledText(const std::string& folder) {
    return std::string(kProductName) + " is not installed in " + folder + "; nothing was removed.";
}

// First run: ask, copy this program to the temporary folder and start the copy on the installation folder.
int AskAndHandOver() {
    const std::string self = OwnPath();
    const std::string folder = FolderPart(self);
    if (!InstalledIn(folder)) {
        Tell(NotInstalledText(folder), MB_ICONSTOP);
        return 1;
    }
    const std::string question = "Do you want to remove " + std::string(kProductName) +
                                 " and all of its components from this computer?";
    if (MessageBoxA(nullptr, question.c_str(), Caption().c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;

    char tempFolder[MAX_PATH] = {};
    const DWORD tempLength = GetTempPathA(MAX_PATH, tempFolder);
    if (tempLength == 0 || tempLength >= MAX_PATH) {
        Tell("The temporary folder could not be found; nothing was removed.", MB_ICONSTOP);
        return 1;
    }
    const std::string copy = PathJoin(tempFolder, "UnInstal-" + std::to_string(GetCurrentProcessId()) + ".Exe");
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    // The copy runs from a file that deletes itself when its last handle closes: the copy inherits one and
    // holds it until it ends, so nothing of it stays behind and no restart is needed.
    HANDLE copyFile = INVALID_HANDLE_VALUE;
    if (CopyFileA(self.c_str(), copy.c_str(), FALSE)) {
        copyFile = CreateFileA(copy.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited,
                               OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (copyFile == INVALID_HANDLE_VALUE) DeleteFileA(copy.c_str());
    }
    if (copyFile == INVALID_HANDLE_VALUE) {
        Tell("The uninstaller could not copy itself to " + copy + "; nothing was removed.", MB_ICONSTOP);
        return 1;
    }

    // The copy checks through this handle that the process which asked is this uninstaller.
    HANDLE parent = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &parent,
                    SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0);
    HANDLE ready = CreateEventA(&inherited, TRUE, FALSE, nullptr);
    std::string commandLine = "\"" + copy + "\" " +
                              RemovalArguments(reinterpret_cast<std::uintptr_t>(parent),
                                               reinterpret_cast<std::uintptr_t>(ready), folder);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The copy works from the temporary folder, so that no process keeps the installation folder busy.
    const bool started = parent && ready &&
                         CreateProcessA(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        tempFolder, &startup, &process);
    CloseHandle(copyFile);
    if (!started) {
        Tell("The uninstaller could not be started from " + copy + "; nothing was removed.", MB_ICONSTOP);
        return 1;
    }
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
    const auto longPath = [](const std::string& path) {
        char expanded[MAX_PATH * 2] = {};
        const DWORD size = GetLongPathNameA(path.c_str(), expanded, sizeof expanded);
        return size > 0 && size < sizeof expanded ? std::string(expanded, size) : path;
    };
    return SamePath(longPath(FullPath(std::string(image, length))),
                    longPath(FullPath(PathJoin(folder, kUninstallerFile))));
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

// Second run, from the temporary folder.
int RemoveProduct(const UninstallRequest& request) {
    const std::string folder = request.Folder;
    HANDLE parent = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(request.ParentHandle));
    if (!StartedByFirstRun(parent, folder)) {
        Tell("This step of the uninstaller runs only when UnInstal.Exe starts it; nothing was removed.\r\n\r\n"
             "To remove " + std::string(kProductName) + ", start UnInstal.Exe in its folder without arguments.",
             MB_ICONSTOP);
        return 2;
    }
    if (!InstalledIn(folder)) {
        Tell(NotInstalledText(folder), MB_ICONSTOP);
        return 1;
    }
    HANDLE ready = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(request.ReadyEvent));
    SetEvent(ready);
    CloseHandle(ready);
    WaitForSingleObject(parent, 30000);
    CloseHandle(parent);

    std::vector<std::string> failed;
    char windowsDir[MAX_PATH] = {};
    GetWindowsDirectoryA(windowsDir, MAX_PATH);
    const FileRemovalPlan plan = PlanFileRemoval(kInstalledFiles, folder, windowsDir);
    const std::vector<std::string> kept = AskAboutData(plan.Keep);
    for (const std::string& path : plan.Remove) {
        if (FileExists(path) && !DeleteWithPatience(path)) failed.push_back(path);
    }
    for (const std::string& path : plan.Keep) {
        const bool keep = std::find(kept.begin(), kept.end(), path) != kept.end();
        if (!keep && FileExists(path) && !DeleteWithPatience(path)) failed.push_back(path);
    }

    CoInitialize(nullptr);
    const std::string mainProgram = FullPath(PathJoin(folder, kMainProgramFile));
    const std::string programs =
        ReadText(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                 "Programs");
    // The installer saves the shortcut in the installation folder when the registry names no Programs folder.
    for (const std::string& place : {programs, folder}) {
        for (const std::string& shortcut : ShortcutsTo(place, mainProgram)) {
            if (!DeleteFileA(shortcut.c_str())) failed.push_back(shortcut);
        }
    }
    CoUninitialize();

    HKEY uninstall = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_ALL_ACCESS, &uninstall) == ERROR_SUCCESS) {
        for (const std::string& entry : EntriesOf(folder)) {
            if (RegDeleteKeyA(uninstall, entry.c_str()) != ERROR_SUCCESS) {
                failed.push_back("HKEY_LOCAL_MACHINE\\" + std::string(kUninstallKey) + "\\" + entry);
            }
        }
        RegCloseKey(uninstall);
    }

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
    }
    Tell(report, failed.empty() ? MB_ICONINFORMATION : MB_ICONWARNING);
    return failed.empty() ? 0 : 1;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int) {
    SetAnsiCodePage(GetACP());
    const std::optional<UninstallRequest> request = ParseUninstallArguments(arguments ? arguments : "");
    if (!request) {
        Tell("Start the uninstaller without arguments to remove " + std::string(kProductName) + ".", MB_ICONSTOP);
        return 2;
    }
    return request->Remove ? RemoveProduct(*request) : AskAndHandOver();
}
