// The product's uninstaller under Wine, on installations laid out by hand: what it removes, what it keeps
// and asks about, the call of its second step that it refuses, its temporary copy, and a product whose
// main program has another name (its uninstaller is built from that product's description).
#include "product/programs/installed_files.h"
#include "tests/e2e/product_texts.h"
#include "tests/e2e/uninstall_driver.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

using namespace e2e;

namespace {

const std::string kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A shortcut as a user's other programs would have one, for the uninstaller to leave alone or remove.
void SaveShortcut(const std::string& path, const std::string& target) {
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        throw DriverError("no shell link object");
    }
    link->SetPath(target.c_str());
    IPersistFile* file = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    std::wstring wide(path.begin(), path.end());
    const HRESULT saved = file->Save(wide.c_str(), FALSE);
    file->Release();
    link->Release();
    CoUninitialize();
    if (saved != S_OK) throw DriverError("cannot save the shortcut " + path);
}

void SetEntry(const std::string& name, const std::string& command) {
    const std::string key = kUninstallKey + "\\" + name;
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), "DisplayName", REG_SZ, name.c_str(),
                    static_cast<DWORD>(name.size() + 1));
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), "UnInstallString", REG_SZ, command.c_str(),
                    static_cast<DWORD>(command.size() + 1));
}

// The uninstaller's copies in the temporary folder: a folder "UnInstal-<random>" with the copy in it, and the copy
// itself once it has left that folder at its end.
std::vector<std::string> TemporaryCopies() {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    std::vector<std::string> copies;
    for (const std::string& name : ListFolder(folder)) {
        if (_strnicmp(name.c_str(), "UnInstal-", 9) == 0) copies.push_back(name);
    }
    return copies;
}

// The uninstaller on an installation laid out by hand: what it must leave alone is there too.
class StagedInstallation : public testing::Test {
protected:
    void SetUp() override {
        Programs_ = ProgramsFolder();
        Help_ = HelpFolder();
        CreateDirectoryA(Help_.c_str(), nullptr);
        ASSERT_TRUE(CreateDirectoryA(kFolder, nullptr));
        for (const InstalledFile& file : kInstalledFiles) {
            const std::string name(file.Name);
            if (name == kMainProgramFile) {
                CopyFileA(Artifact("herdsman_exe").c_str(), Path(name).c_str(), FALSE);
            } else if (name == "UnInstal.Exe") {
                CopyFileA(Artifact("uninstal_exe").c_str(), Path(name).c_str(), FALSE);
            } else {
                WriteFileBytes(PlaceOf(file), name);
            }
        }
        SaveShortcut(JoinPath(Programs_, "Tapes.lnk"), Path("HERDSMAN.EXE")); // any case
        SaveShortcut(JoinPath(Programs_, "Other.lnk"), "C:\\windows\\notepad.exe");
        SetEntry(kProduct, Path("UnInstal.Exe"));
        SetEntry("Other Product", "C:\\Other\\UnInstal.Exe");
    }

    static std::string Path(const std::string& name) { return JoinPath(kFolder, name); }
    std::string PlaceOf(const InstalledFile& file) const {
        return file.Place == FilePlace::Help ? JoinPath(Help_, std::string(file.Name)) : Path(std::string(file.Name));
    }
    void ExpectAllInPlace() const {
        for (const InstalledFile& file : kInstalledFiles) EXPECT_TRUE(FileExists(PlaceOf(file))) << PlaceOf(file);
        EXPECT_TRUE(FileExists(JoinPath(Programs_, "Tapes.lnk")));
        EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey + "\\" + kProduct));
    }

    static constexpr char kFolder[] = "C:\\STAGED HERD";
    std::string Programs_;
    std::string Help_;
};

TEST_F(StagedInstallation, NoKeepsEverything) {
    RunUninstaller(Path("UnInstal.Exe"), kProduct, IDNO);
    ExpectAllInPlace();
}

// The second step, called by hand, removes nothing: not in a folder without the product, not in the
// product's own folder without the first step that asked the user.
TEST_F(StagedInstallation, ACallOfTheSecondStepByHandRemovesNothing) {
    const std::string notes = "C:\\users\\Public\\Notes";
    CreateDirectoryA(notes.c_str(), nullptr);
    WriteFileBytes(JoinPath(notes, "README.TXT"), "readme");
    WriteFileBytes(JoinPath(notes, "ORDER.TXT"), "order");
    for (const std::string& folder : {notes, std::string(kFolder)}) {
        for (const char* handles : {"0 0 0", "1234 5678 91"}) {
            Process forged = Process::Start(Path("UnInstal.Exe"), "", std::string("/remove ") + handles + " \"" + folder + "\"");
            const MessageBoxInfo box = WaitForMessageBox(forged, kProduct + " Uninstall");
            EXPECT_NE(box.Text.find("runs only when UnInstal.Exe starts it; nothing was removed."), std::string::npos)
                << box.Text;
            Answer(box, IDOK);
            EXPECT_NE(forged.WaitExit(), 0u);
        }
    }
    EXPECT_TRUE(FileExists(JoinPath(notes, "README.TXT")));
    EXPECT_TRUE(FileExists(JoinPath(notes, "ORDER.TXT")));
    ExpectAllInPlace();
}

struct DataAnswer {
    const char* Name;
    int Answer;
};

// The case in words, for a failure's "where GetParam() = ..." line.
void PrintTo(const DataAnswer& answer, std::ostream* out) { *out << "the data question answered " << answer.Name; }

class DataQuestion : public StagedInstallation, public testing::WithParamInterface<DataAnswer> {};

// Yes removes the product's parts and nothing else; the files that may hold the user's data go only when
// the user says so (the question's default is No), and the report names what was kept. The copy that did
// the work leaves nothing in the temporary folder.
TEST_P(DataQuestion, YesRemovesTheProductAndTheDataOnlyWhenAsked) {
    const bool removeData = GetParam().Answer == IDYES;
    WriteFileBytes(Path("My Notes.txt"), "mine");
    const UninstallRun run = RunUninstaller(Path("UnInstal.Exe"), kProduct, IDYES, GetParam().Answer);
    EXPECT_EQ(run.Report.rfind("TapeHerdsman has been removed from your computer.", 0), 0u) << run.Report;
    EXPECT_EQ(run.DataDefault, IDNO);
    EXPECT_NE(run.DataQuestion.find("Do you want to remove them too?"), std::string::npos) << run.DataQuestion;

    for (const InstalledFile& file : kInstalledFiles) {
        const std::string path = PlaceOf(file);
        const bool kept = KeptIfPresent(file.Name) && !removeData;
        EXPECT_EQ(FileExists(path), kept) << path;
        if (KeptIfPresent(file.Name)) {
            EXPECT_NE(run.DataQuestion.find(path), std::string::npos) << run.DataQuestion;
            EXPECT_EQ(run.Report.find(path) != std::string::npos, kept) << run.Report;
        }
    }
    EXPECT_EQ(run.Report.find("were kept") != std::string::npos, !removeData) << run.Report;
    EXPECT_EQ(run.Report.find("could not be removed"), std::string::npos) << run.Report;
    EXPECT_TRUE(FileExists(Path("My Notes.txt")));
    EXPECT_FALSE(FileExists(JoinPath(Programs_, "Tapes.lnk")));
    EXPECT_TRUE(FileExists(JoinPath(Programs_, "Other.lnk")));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey + "\\" + kProduct));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey + "\\Other Product"));
    WaitUntil([] { return TemporaryCopies().empty(); }, "the temporary copy to go", Millis{20000});
}

INSTANTIATE_TEST_SUITE_P(Answers, DataQuestion,
                         testing::Values(DataAnswer{"No", IDNO}, DataAnswer{"Yes", IDYES}),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST_F(StagedInstallation, AnEmptiedFolderGoesToo) {
    // Without data files or files of the user's, nothing is left in the folder, and nothing is asked. The entry
    // holds its command in quotation marks, as the setup program writes it (the others hold the bare path of
    // older installations): it is this installation's entry all the same.
    SetEntry(kProduct, std::string(1, '"').append(Path("UnInstal.Exe")).append(1, '"'));
    for (const InstalledFile& file : kInstalledFiles) {
        if (KeptIfPresent(file.Name)) DeleteFileA(Path(std::string(file.Name)).c_str());
    }
    const UninstallRun run = RunUninstaller(Path("UnInstal.Exe"), kProduct);
    EXPECT_EQ(run.DataQuestion, "");
    EXPECT_FALSE(FolderExists(kFolder));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey + "\\" + kProduct));
}

// Reinstalled elsewhere: the product's entry names the other folder. This folder's files go; the help file and
// the entry are the other installation's and stay.
TEST_F(StagedInstallation, AfterAReinstallElsewhereTheHelpFileAndTheEntryStay) {
    SetEntry(kProduct, "\"C:\\ELSEWHERE\\UnInstal.Exe\"");
    const UninstallRun run = RunUninstaller(Path("UnInstal.Exe"), kProduct);
    EXPECT_EQ(run.Report.find("could not be removed"), std::string::npos) << run.Report;
    for (const InstalledFile& file : kInstalledFiles) {
        const bool stays = file.Place == FilePlace::Help || KeptIfPresent(file.Name);
        EXPECT_EQ(FileExists(PlaceOf(file)), stays) << PlaceOf(file);
    }
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kUninstallKey + "\\" + kProduct, "UnInstallString"),
              "\"C:\\ELSEWHERE\\UnInstal.Exe\"");
}

// Started through its 8.3 path, the uninstaller still finds the entry and the shortcut, which hold long paths.
TEST_F(StagedInstallation, StartedThroughItsShortPathItRemovesTheEntryAndTheShortcut) {
    char shortPath[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameA(Path("UnInstal.Exe").c_str(), shortPath, MAX_PATH), 0u);
    ASSERT_EQ(std::string(shortPath).find(' '), std::string::npos) << shortPath;
    const UninstallRun run = RunUninstaller(shortPath, kProduct);
    EXPECT_EQ(run.Report.find("could not be removed"), std::string::npos) << run.Report;
    EXPECT_FALSE(FileExists(Path(kMainProgramFile)));
    EXPECT_FALSE(FileExists(JoinPath(Help_, "HERDSMAN.HLP")));
    EXPECT_FALSE(FileExists(JoinPath(Programs_, "Tapes.lnk")));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey + "\\" + kProduct));
}

// A file held open by another program cannot go: the report names it, and the entry stays for another run.
TEST_F(StagedInstallation, AFileThatCannotBeRemovedKeepsTheEntryAndIsNamed) {
    const std::string busy = Path("README.TXT");
    const HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const UninstallRun run = RunUninstaller(Path("UnInstal.Exe"), kProduct);
    CloseHandle(held);
    EXPECT_NE(run.Report.find("These items could not be removed:\r\n" + busy), std::string::npos) << run.Report;
    EXPECT_NE(run.Report.find("The uninstall entry was kept"), std::string::npos) << run.Report;
    EXPECT_TRUE(FileExists(busy));
    EXPECT_FALSE(FileExists(Path(kMainProgramFile)));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey + "\\" + kProduct));
}

// The copy that does the work runs from a new folder of its own with a random name in the temporary folder; while
// it runs, its file can be neither replaced, renamed nor deleted, and both are gone when it ends.
TEST_F(StagedInstallation, TheTemporaryCopyCannotBeSwappedAndLeavesNothing) {
    Process uninstaller = Process::Start(Path("UnInstal.Exe"));
    const std::string caption = kProduct + " Uninstall";
    Answer(WaitForMessageBox(uninstaller, caption), IDYES);
    EXPECT_EQ(uninstaller.WaitExit(), 0u);
    const HWND dataQuestion = WaitForWindowAnywhere("#32770", caption, Millis{30000});

    const std::vector<std::string> copies = TemporaryCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(std::regex_match(copies[0], std::regex("UnInstal-[0-9a-f]{32}"))) << copies[0];
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string copy = JoinPath(JoinPath(temp, copies[0]), "UnInstal.Exe");
    ASSERT_TRUE(FileExists(copy));
    EXPECT_FALSE(DeleteFileA(copy.c_str()));
    EXPECT_FALSE(MoveFileA(copy.c_str(), JoinPath(temp, "Swapped.Exe").c_str()));
    EXPECT_EQ(CreateFileA(copy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);

    Answer(ReadMessageBox(dataQuestion), IDNO);
    Answer(ReadMessageBox(WaitForWindowAnywhere("#32770", caption, Millis{30000})), IDOK);
    WaitUntil([] { return TemporaryCopies().empty(); }, "the temporary copy and its folder to go", Millis{20000});
    EXPECT_FALSE(FileExists(Path(kMainProgramFile)));
}

// The uninstaller of a product named "HerdLite" whose main program is Lite.Exe (products/lite.toml).
TEST(OtherProduct, ItsUninstallerTakesItsOwnNames) {
    const std::string folder = "C:\\LITE";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(Artifact("herdsman_exe").c_str(), JoinPath(folder, "Lite.Exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(Artifact("lite_uninstal_exe").c_str(), JoinPath(folder, "UnInstal.Exe").c_str(), FALSE));
    WriteFileBytes(JoinPath(folder, "LITE.DAT"), "data");
    WriteFileBytes(JoinPath(folder, "LITE.DTP"), "user's data");
    const std::string programs = ProgramsFolder();
    SaveShortcut(JoinPath(programs, "HerdLite.lnk"), JoinPath(folder, "Lite.Exe"));
    SetEntry("HerdLite", JoinPath(folder, "UnInstal.Exe"));

    const UninstallRun run = RunUninstaller(JoinPath(folder, "UnInstal.Exe"), "HerdLite");
    EXPECT_EQ(run.Report.rfind("HerdLite has been removed from your computer.", 0), 0u) << run.Report;
    for (const char* name : {"Lite.Exe", "UnInstal.Exe", "LITE.DAT"}) EXPECT_FALSE(FileExists(JoinPath(folder, name))) << name;
    EXPECT_TRUE(FileExists(JoinPath(folder, "LITE.DTP")));
    EXPECT_FALSE(FileExists(JoinPath(programs, "HerdLite.lnk")));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey + "\\HerdLite"));
}

// The uninstaller removes what the setup program wrote with administrator rights: it asks for them as SETUP.EXE
// does. Both draw at the display's scale themselves, per monitor where Windows can, so that Windows stretches
// neither as a blurred bitmap.
TEST(Manifest, AsksForAdministratorRightsAndDrawsAtTheDisplaysScale) {
    for (const std::string& path : {Artifact("uninstal_exe"), Artifact("dist") + "\\disk1\\SETUP.EXE"}) {
        SCOPED_TRACE(path);
        HMODULE program = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(program, nullptr);
        HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
        ASSERT_NE(found, nullptr);
        const std::string manifest(static_cast<const char*>(LockResource(LoadResource(program, found))),
                                   SizeofResource(program, found));
        FreeLibrary(program);
        for (const char* setting : {
                 "<requestedExecutionLevel level=\"requireAdministrator\"",
                 "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
                 "<application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>",
                 "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
                 "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
                 "PerMonitor</dpiAwareness>",
             }) {
            EXPECT_NE(manifest.find(setting), std::string::npos) << setting << " in\n" << manifest;
        }
    }
}

} // namespace
