// The shortcut and the uninstall entry, called as the setup sequence calls them, against the real shell
// and registry of a throw-away Wine prefix.
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"
#include "system/launch.h"
#include "runtime/reg_ini_file.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A per-user key whose Programs value gives the folder for shortcuts. The tests rewrite or delete
// that value, and TearDown writes it back.
constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Registry key names ignore case, so this lowercase path names the standard uninstall key.
constexpr char kUninstallKey[] = "Software\\microsoft\\windows\\currentversion\\uninstall";

// RRF_RT_REG_SZ accepts only string values. A missing value, one of another type, or one larger
// than the 1024-byte buffer all give "(none)".
std::string ReadValue(HKEY root, const std::string& key, const char* name) {
    char data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) return "(none)";
    return data;
}

// Only an existing name that is not a folder counts; INVALID_FILE_ATTRIBUTES covers a missing
// path.
bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct Shortcut {
    std::string Target;
    std::string WorkingDirectory;
    int ShowCommand = 0;
};

// Loads a .lnk through the shell's link object and its IPersistFile, which needs COM started as
// SetUp does. The path is widened with the ANSI code page. If the object cannot be made, an empty
// Shortcut comes back after the failure is recorded.
Shortcut LoadShortcut(const std::string& path) {
    Shortcut shortcut;
    IShellLinkA* link = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    if (!link) return shortcut;
    IPersistFile* file = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    wchar_t widePath[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH);
    EXPECT_EQ(file->Load(widePath, STGM_READ), S_OK) << path;
    char text[MAX_PATH] = {};
    // SLGP_RAWPATH returns the target as stored, without expanding environment variables.
    link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    shortcut.Target = text;
    link->GetWorkingDirectory(text, MAX_PATH);
    shortcut.WorkingDirectory = text;
    link->GetShowCmd(&shortcut.ShowCommand);
    file->Release();
    link->Release();
    return shortcut;
}

// SetupConfig and InstallState are globals shared by all tests, so SetUp saves the configuration
// and the Programs value, and TearDown restores them.
class SystemProceduresTest : public testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        SavedConfig_ = SetupConfig;
        Programs_ = ReadValue(HKEY_CURRENT_USER, kShellFolders, "Programs");
        // A fatal failure in SetUp skips the test body, so no test runs without a Programs folder
        // to compare with.
        ASSERT_NE(Programs_, "(none)");
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        Scratch_ = std::string(temp) + "herd system test";
        CreateDirectoryA(Scratch_.c_str(), nullptr);
    }
    void TearDown() override {
        SetupConfig = SavedConfig_;
        // Cleared so that no later test inherits this test's destination.
        InstallState.DestinationDir.clear();
        // Put the Programs folder back for the other tests of this program.
        RegSetKeyValueA(HKEY_CURRENT_USER, kShellFolders, "Programs", REG_SZ, Programs_.c_str(),
                        static_cast<DWORD>(Programs_.size() + 1));
        CoUninitialize();
    }

    SetupConfigRecord SavedConfig_;
    std::string Programs_;
    std::string Scratch_;
};

TEST_F(SystemProceduresTest, SavesTheShortcutInTheProgramsFolderUnderTheGroupName) {
    const struct {
        const char* destination;
        const char* group;
        const char* file;
        const char* target;
    } cases[] = {
        {"C:\\Program Files\\TapeHerdsman", "TapeHerdsman", "TapeHerdsman.LNK",
         "C:\\Program Files\\TapeHerdsman\\Herdsman.Exe"},
        // Typed with a trailing "\": kept in the working directory, not doubled in the target.
        {"C:\\Tape Herd\\", "My Tapes", "My Tapes.LNK", "C:\\Tape Herd\\Herdsman.Exe"},
        {"C:\\Tape", "", ".LNK", "C:\\Tape\\Herdsman.Exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        InstallState.DestinationDir = c.destination;
        SetupConfig.GroupName = c.group;
        const std::string path = Programs_ + "\\" + c.file;
        // Deleted first so that FileExists proves this call made the file.
        DeleteFileA(path.c_str());
        CreateStartMenuShortcut();
        EXPECT_EQ(SetupConfig.GroupName, c.file);
        ASSERT_TRUE(FileExists(path)) << path;
        const Shortcut shortcut = LoadShortcut(path);
        EXPECT_EQ(shortcut.Target, c.target);
        EXPECT_EQ(shortcut.WorkingDirectory, c.destination);
        EXPECT_EQ(shortcut.ShowCommand, SW_SHOWNORMAL);
        DeleteFileA(path.c_str());
    }
}

TEST_F(SystemProceduresTest, APathBeyond254CharactersGivesNoShortcutAndNoError) {
    InstallState.DestinationDir = "C:\\Tape";
    // For a Programs path of 40 characters the name gets 209 'g's: 40 + 1 + 209 + 4 = 254. The
    // tooLong name makes the total 255.
    const std::string fits(254 - Programs_.size() - 1 - 4, 'g'); // folder, "\", name, ".LNK"
    const std::string tooLong = fits + "g";
    SetupConfig.GroupName = fits;
    CreateStartMenuShortcut();
    EXPECT_TRUE(FileExists(Programs_ + "\\" + fits + ".LNK"));
    DeleteFileA((Programs_ + "\\" + fits + ".LNK").c_str());
    SetupConfig.GroupName = tooLong;
    EXPECT_NO_THROW(CreateStartMenuShortcut());
    EXPECT_FALSE(FileExists(Programs_ + "\\" + tooLong + ".LNK"));
}

// With the value deleted, the shortcut goes to the current folder. The folder is restored before
// the checks, so a failed check does not leave it changed.
TEST_F(SystemProceduresTest, WithoutAProgramsFolderTheShortcutLandsInTheCurrentFolder) {
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kShellFolders, "Programs");
    char saved[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, saved);
    ASSERT_TRUE(SetCurrentDirectoryA(Scratch_.c_str()));
    InstallState.DestinationDir = Scratch_;
    SetupConfig.GroupName = "Here";
    CreateStartMenuShortcut();
    SetCurrentDirectoryA(saved);
    EXPECT_TRUE(FileExists(Scratch_ + "\\Here.LNK"));
    DeleteFileA((Scratch_ + "\\Here.LNK").c_str());
}

// A REG_DWORD under Programs is not read as a path; the run ends with ERegistryException naming
// the value in lowercase.
TEST_F(SystemProceduresTest, AProgramsValueThatIsNoTextEndsTheRunWithARegistryError) {
    const DWORD number = 1;
    RegSetKeyValueA(HKEY_CURRENT_USER, kShellFolders, "Programs", REG_DWORD, &number, sizeof number);
    SetupConfig.GroupName = "Never";
    try {
        CreateStartMenuShortcut();
        ADD_FAILURE() << "no error raised";
    } catch (const ERegistryException& error) {
        EXPECT_EQ(error.Message(), "Invalid data type for 'programs'");
    }
}

TEST_F(SystemProceduresTest, WritesTheUninstallEntryUnderTheMachineKeyNamedAfterTheProduct) {
    const struct {
        const char* destination;
        const char* command;
    } cases[] = {
        // In quotation marks, so that Windows does not try "C:\Program.exe" first.
        {"C:\\Program Files\\Tape Herdsman", "\"C:\\Program Files\\Tape Herdsman\\UnInstal.Exe\""},
        {"D:\\Tape\\", "\"D:\\Tape\\UnInstal.Exe\""},
    };
    SetupConfig.ProductName = "HerdTestProduct";
    SetupConfig.GroupName = "Some Group";
    const std::string entry = std::string(kUninstallKey) + "\\HerdTestProduct";
    for (const auto& c : cases) {
        InstallState.DestinationDir = c.destination;
        RegisterUninstallEntry();
        EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, entry, "DisplayName"), "HerdTestProduct");
        EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, entry, "UnInstallString"), c.command);
    }
    // As on 64-bit Windows, the i686 build's entry lands in the machine's 32-bit view (Wow6432Node), the x86_64
    // build's in the native one.
    const std::string nativePath =
        sizeof(void*) == 4 ? "Software\\Wow6432Node" + entry.substr(std::strlen("Software")) : entry;
    HKEY native = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, nativePath.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &native),
              ERROR_SUCCESS)
        << nativePath;
    RegCloseKey(native);
    HKEY groupKey = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kUninstallKey) + "\\Some Group").c_str(), 0, KEY_READ,
                            &groupKey),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, std::string(kUninstallKey) + "\\HerdTestProduct", "DisplayName"), "(none)");
    // Removed so that later runs start without the entry. The delete goes through the same view
    // this process wrote through.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, entry.c_str());
}

// What the launch told its watcher.
LaunchRoute SeenRoute = LaunchRoute::Refused;
FileFacts SeenFacts;
// The launch's watcher records the route and the file facts the launch checked. Before each call
// they are reset to Direct and empty facts, which no case expects.
void WatchLaunch(LaunchRoute route, const FileFacts& checked) {
    SeenRoute = route;
    SeenFacts = checked;
}

// FILE_FLAG_OPEN_REPARSE_POINT examines the name itself rather than what it points to. EXPECT
// rather than ASSERT lets a failed open return default facts.
FileFacts FactsOf(const std::string& path) {
    FileFacts facts;
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(FsFacts(file, &facts));
    CloseHandle(file);
    return facts;
}

// The product starts through the desktop's shell (Wine 8's explorer offers the whole route), in the destination
// whatever the setup program's current folder, and only while the file under its name is the one the commit put
// in place: one swapped in after the commit, or given a second name, starts nothing.
TEST_F(SystemProceduresTest, LaunchStartsTheCommittedProgramThroughTheShellInTheDestination) {
    enum class Change { None, Replaced, SecondName };
    const struct {
        const char* what;
        Change change;
        LaunchRoute route;
    } cases[] = {
        {"the committed file", Change::None, LaunchRoute::Shell},
        {"another file under its name", Change::Replaced, LaunchRoute::Refused},
        {"the committed file with a second name", Change::SecondName, LaunchRoute::Refused},
    };
    // A batch file as the main program tells where it was started.
    const std::string destination = Scratch_ + "\\launch dest";
    CreateDirectoryA(destination.c_str(), nullptr);
    const std::string report = Scratch_ + "\\where.txt";
    const std::string program = destination + "\\where.bat";
    const std::string secondName = Scratch_ + "\\where-link.bat";
    SetupConfig.MainProgramFile = "where.bat";
    InstallState.DestinationDir = destination;
    LaunchWatcher = WatchLaunch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(report.c_str());
        DeleteFileA(secondName.c_str());
        DeleteFileA(program.c_str());
        // The batch writes its current folder to the report file, which shows where the program
        // was started.
        std::ofstream(program) << "@cd > \"" << report << "\"\r\n";
        // Recorded as the commit would, before any change made below.
        InstallState.MainProgramIdentity = FactsOf(program).Identity;
        if (c.change == Change::Replaced) {
            const std::string other = destination + "\\other.bat";
            std::ofstream(other) << "@cd > \"" << report << "\"\r\n";
            // The program's name now belongs to another file with another identity.
            ASSERT_TRUE(MoveFileExA(other.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING));
        }
        if (c.change == Change::SecondName) {
            // A second name of the same file: the identity is unchanged, but it has two names.
            ASSERT_TRUE(CreateHardLinkA(secondName.c_str(), program.c_str(), nullptr));
        }
        const FileFacts onDisk = FactsOf(program);
        SeenRoute = LaunchRoute::Direct;
        SeenFacts = {};

        char saved[MAX_PATH] = {};
        GetCurrentDirectoryA(MAX_PATH, saved);
        // The current folder is moved away from the destination, so a report naming the
        // destination must come from the launch itself.
        SetCurrentDirectoryA(Scratch_.c_str());
        LaunchInstalledProgram();
        SetCurrentDirectoryA(saved);

        EXPECT_EQ(SeenRoute, c.route);
        // When the file was replaced, its identity differs by construction, so only the on-disk
        // check applies.
        if (c.change != Change::Replaced) {
            EXPECT_TRUE(SeenFacts.Identity == InstallState.MainProgramIdentity) << "the file checked is another";
        }
        EXPECT_TRUE(SeenFacts.Identity == onDisk.Identity) << "the launch checked another file than the one there";
        std::string where;
        // The batch runs on its own. A start is given up to 100 tries of 100 ms, and a refusal
        // gets 15 tries so that a wrong start still has time to show.
        for (int attempt = 0; attempt < (c.route == LaunchRoute::Refused ? 15 : 100) && where.empty(); ++attempt) {
            Sleep(100);
            std::ifstream file(report);
            std::getline(file, where);
        }
        while (!where.empty() && (where.back() == '\r' || where.back() == ' ')) where.pop_back();
        EXPECT_EQ(where, c.route == LaunchRoute::Refused ? std::string() : destination);
    }
    LaunchWatcher = nullptr;
    // InstallState is global, so the recorded identity is cleared for the tests that follow.
    InstallState.MainProgramIdentity = {};
    DeleteFileA(secondName.c_str());
}

} // namespace
