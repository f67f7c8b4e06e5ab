// Scenarios of what an installation leaves in the system: the Start-menu shortcut (read back by parsing
// the .LNK file), the uninstall entry, the launch of the installed program, and the product's uninstaller
// taking all of it away again.
#include "product/programs/installed_files.h"
#include "tests/e2e/product_texts.h"
#include "tests/e2e/uninstall_driver.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

const std::string kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string kEntryKey = kUninstallKey + "\\" + kProduct;
// The decoding step drains the queue once per compressed byte, which Wine makes slow.
constexpr Millis kInstallTimeout{150000};

std::vector<std::string> ShortcutsIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : ListFolder(folder)) {
        if (name.size() >= 4 && _stricmp(name.c_str() + name.size() - 4, ".lnk") == 0) found.push_back(name);
    }
    return found;
}

// ---- the shortcut file, parsed as the shell stores it ----

struct ShortcutFile {
    std::string Target;           // local base path of the link information
    std::string WorkingDirectory; // from the string data
    std::uint32_t ShowCommand = 0;
};

std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
    if (at + width > bytes.size()) throw DriverError("shortcut file truncated at " + std::to_string(at));
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::string ZeroTerminated(const std::string& bytes, std::size_t at) {
    const std::size_t end = bytes.find('\0', at);
    if (at >= bytes.size() || end == std::string::npos) throw DriverError("shortcut text runs off the file");
    return bytes.substr(at, end - at);
}

ShortcutFile ParseShortcut(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    constexpr std::uint32_t kHasIdList = 0x01, kHasLinkInfo = 0x02, kIsUnicode = 0x80;
    if (Little(bytes, 0, 4) != 0x4C) throw DriverError(path + " is no shortcut file");
    const std::uint32_t flags = Little(bytes, 20, 4);
    ShortcutFile shortcut;
    shortcut.ShowCommand = Little(bytes, 60, 4);
    std::size_t at = 76;
    if (flags & kHasIdList) at += 2 + Little(bytes, at, 2);
    if (flags & kHasLinkInfo) {
        const std::size_t info = at;
        const std::uint32_t infoFlags = Little(bytes, info + 8, 4);
        if (infoFlags & 1) {
            shortcut.Target = ZeroTerminated(bytes, info + Little(bytes, info + 16, 4)) +
                              ZeroTerminated(bytes, info + Little(bytes, info + 24, 4));
        }
        at += Little(bytes, info, 4);
    }
    // String data in a fixed order; each is a count of characters and the characters.
    const std::uint32_t stringFlags[] = {0x04, 0x08, 0x10, 0x20, 0x40};
    for (const std::uint32_t stringFlag : stringFlags) {
        if (!(flags & stringFlag)) continue;
        const std::uint32_t count = Little(bytes, at, 2);
        at += 2;
        std::string text;
        for (std::uint32_t i = 0; i < count; ++i) {
            const bool wide = flags & kIsUnicode;
            const std::uint32_t unit = Little(bytes, at, wide ? 2 : 1);
            at += wide ? 2 : 1;
            text += unit < 0x80 ? static_cast<char>(unit) : '?';
        }
        // Wine counts the terminating zero as a character; the text ends there.
        text.resize(std::min(text.size(), text.find('\0')));
        if (stringFlag == 0x10) shortcut.WorkingDirectory = text;
    }
    return shortcut;
}

std::string ItemTextOf(HWND window, int id) { return WindowText(GetDlgItem(window, id)); }

// ---- one installation, driven through its dialogs ----

struct InstallRun {
    std::string Destination;           // typed into the destination dialog; empty keeps the default
    std::optional<std::string> Group;  // typed into the group dialog; nothing keeps the default
    bool CancelGroup = false;
    int FinalAnswer = IDNO;
};

// The disk set staged in one folder: SETUP.EXE with every volume beside it.
std::string StageDisks() {
    const std::string dist = Artifact("dist");
    const std::string stage = MakeTempFolder("disks");
    for (const char* disk : {"disk1", "disk2", "disk3"}) {
        const std::string folder = JoinPath(dist, disk);
        if (FolderExists(folder)) CopyFolder(folder, stage);
    }
    if (!FileExists(JoinPath(stage, "SETUP.EXE"))) throw DriverError("no SETUP.EXE in " + dist + "\\disk1");
    return stage;
}

struct GroupStep {
    Process Setup;
    HWND Group = nullptr;
    std::string Destination; // as the installer took it
};

// Runs the installer through the licence, the destination and the two long steps, to the group dialog.
GroupStep RunToGroupDialog(const std::string& destination) {
    const std::string disks = StageDisks();
    GroupStep step{Process::Start(JoinPath(disks, "SETUP.EXE"), disks), nullptr, {}};
    PressButton(WaitForDialog(step.Setup, "License Agreement"), IDOK);

    const HWND destinationDialog = WaitForDialog(step.Setup, "Destination Directory");
    if (!destination.empty()) SetItemText(destinationDialog, kDestinationEdit, destination);
    step.Destination = ItemText(destinationDialog, kDestinationEdit);
    PressButton(destinationDialog, IDOK);

    // A further disk is asked for even when its volume lies beside the setup program: confirm it.
    WaitUntil(
        [&] {
            if (!step.Setup.Running()) throw DriverError("the setup program ended before the group dialog");
            try {
                if ((step.Group = FindTopWindow(step.Setup.Id(), kDialogClass, "Program Group"))) return true;
                if (HWND box = FindTopWindow(step.Setup.Id(), kDialogClass, kProduct)) {
                    const MessageBoxInfo prompt = ReadMessageBox(box);
                    if (prompt.Text.rfind("Please Insert Disk number", 0) == 0) Answer(prompt, IDOK);
                }
            } catch (const DriverError&) {
                // The split of the payload does not drain the queue: its dialog answers nothing meanwhile.
            }
            return false;
        },
        "the group dialog", kInstallTimeout);
    return step;
}

// Runs the installer to its end and returns the destination as the installer took it.
std::string Install(const InstallRun& run) {
    GroupStep step = RunToGroupDialog(run.Destination);
    if (run.CancelGroup) {
        PressButton(step.Group, IDCANCEL);
    } else {
        if (run.Group) SetItemText(step.Group, kGroupEdit, *run.Group);
        PressButton(step.Group, IDOK);
    }
    const MessageBoxInfo question = WaitForMessageBox(step.Setup, kProduct);
    EXPECT_EQ(question.Text, kFinalQuestion);
    EXPECT_EQ(question.Buttons, (std::vector<int>{IDYES, IDNO}));
    Answer(question, run.FinalAnswer);
    EXPECT_EQ(step.Setup.WaitExit(), 0u);
    return step.Destination;
}

void ExpectEntry(const std::string& uninstallString) {
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName"), kProduct);
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "UnInstallString"), uninstallString);
}

// ---- installation scenarios ----

TEST(Installation, LeavesAShortcutAnEntryAndStartsTheProgramInItsFolder) {
    const std::string programs = ProgramsFolder();
    const std::string destination = Install({"C:\\TAPE HERD", std::nullopt, false, IDYES});
    ASSERT_EQ(destination, "C:\\TAPE HERD");

    const std::string shortcutPath = JoinPath(programs, "TapeHerdsman.LNK");
    ASSERT_TRUE(FileExists(shortcutPath));
    const ShortcutFile shortcut = ParseShortcut(shortcutPath);
    EXPECT_TRUE(_stricmp(shortcut.Target.c_str(), "C:\\TAPE HERD\\Herdsman.Exe") == 0) << shortcut.Target;
    EXPECT_EQ(shortcut.WorkingDirectory, "C:\\TAPE HERD");
    EXPECT_EQ(shortcut.ShowCommand, static_cast<std::uint32_t>(SW_SHOWNORMAL));

    ExpectEntry("\"C:\\TAPE HERD\\UnInstal.Exe\""); // blanks, in quotation marks
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey + "\\TapeHerdsman.LNK"));

    // Yes started the product from the installation folder, though the setup program ran elsewhere.
    const HWND product = WaitForWindowAnywhere("TapeHerdsmanMain", kProduct, Millis{20000});
    EXPECT_EQ(ItemTextOf(product, 101), kProduct);
    EXPECT_EQ(ItemTextOf(product, 102), "Installed in: C:\\TAPE HERD\\");
    EXPECT_EQ(ItemTextOf(product, 103), "Started in: C:\\TAPE HERD");
    PostClose(product);
    WaitGone(product);
}

TEST(Installation, TrailingBackslashAndAnEmptyGroupNameAndNo) {
    const std::string programs = ProgramsFolder();
    const std::string destination = Install({"C:\\TAPE\\", std::string(), false, IDNO});
    ASSERT_EQ(destination, "C:\\TAPE\\");

    // The group name is the file name, so an emptied one leaves the extension alone.
    const std::string shortcutPath = JoinPath(programs, ".LNK");
    ASSERT_TRUE(FileExists(shortcutPath));
    const ShortcutFile shortcut = ParseShortcut(shortcutPath);
    EXPECT_TRUE(_stricmp(shortcut.Target.c_str(), "C:\\TAPE\\Herdsman.Exe") == 0) << shortcut.Target;
    EXPECT_EQ(shortcut.WorkingDirectory, "C:\\TAPE\\");
    ExpectEntry("\"C:\\TAPE\\UnInstal.Exe\"");

    // No: nothing was started.
    std::this_thread::sleep_for(Millis{1500});
    EXPECT_EQ(FindWindowAnywhere("TapeHerdsmanMain", ""), nullptr);
}

TEST(Installation, ACancelledGroupDialogStillGivesTheEntryAndTheQuestion) {
    const std::string programs = ProgramsFolder();
    const std::vector<std::string> before = ShortcutsIn(programs);
    Install({"C:\\TAPE HERD", std::nullopt, true, IDNO});
    EXPECT_EQ(ShortcutsIn(programs), before);
    ExpectEntry("\"C:\\TAPE HERD\\UnInstal.Exe\"");
}

TEST(Installation, AProgramsFolderValueThatIsNoTextEndsTheRunWithTheErrorReport) {
    const DWORD number = 1;
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, kShellFolders.c_str(), "Programs", REG_DWORD, &number, sizeof number),
              ERROR_SUCCESS);
    GroupStep step = RunToGroupDialog("C:\\TAPE HERD");
    PressButton(step.Group, IDOK);
    const MessageBoxInfo report = WaitForMessageBox(step.Setup, "Application Error");
    EXPECT_EQ(report.Text.rfind("Exception ERegistryException in module SETUP.EXE at ", 0), 0u) << report.Text;
    const std::string tail = "\nInvalid data type for 'programs'.";
    EXPECT_EQ(report.Text.substr(report.Text.size() - std::min(report.Text.size(), tail.size())), tail);
    Answer(report, IDOK);
    EXPECT_EQ(step.Setup.WaitExit(), 1u);
    // The run ended before the entry; the installed files stay.
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kEntryKey));
    EXPECT_TRUE(FileExists("C:\\TAPE HERD\\Herdsman.Exe"));
}

// ---- the uninstaller ----

TEST(Uninstaller, RemovesWhatTheInstallationLeftButTheSharedFiles) {
    const std::string programs = ProgramsFolder();
    Install({"C:\\TAPE HERD", std::string("Herd Tools"), false, IDNO});
    const std::string helpFolder = JoinPath(WindowsFolder(), "Help");
    ASSERT_TRUE(FileExists("C:\\TAPE HERD\\Herdsman.Exe"));
    ASSERT_TRUE(FileExists("C:\\TAPE HERD\\UnInstal.Exe"));
    ASSERT_TRUE(FileExists(JoinPath(programs, "Herd Tools.LNK")));

    const auto command = RegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "UnInstallString");
    ASSERT_TRUE(command);
    RunUninstaller(*command, kProduct);

    for (const InstalledFile& file : kInstalledFiles) {
        const std::string name(file.Name);
        const std::string path = file.Place == InstalledPlace::Help ? JoinPath(helpFolder, name)
                                                                   : JoinPath("C:\\TAPE HERD", name);
        EXPECT_EQ(FileExists(path), IsSharedFile(name)) << path;
    }
    EXPECT_FALSE(FileExists(JoinPath(programs, "Herd Tools.LNK")));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kEntryKey));
}

} // namespace
