// Scenarios of what an installation leaves in the system: the Start-menu shortcut (read back by parsing
// the .LNK file), the uninstall entry, the launch of the installed program, and the product's uninstaller
// taking all of it away again.
#include "product/programs/installed_files.h"
#include "tests/e2e/product_texts.h"
#include "tests/e2e/uninstall_driver.h"

#include <aclapi.h>
#include <objbase.h>
#include <objidl.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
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

// A value as the registry holds it: its type and its bytes.
struct RegistryValue {
    DWORD Type = REG_NONE;
    std::string Data;
};

std::optional<RegistryValue> ReadRegistryValue(const std::string& subKey, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    RegistryValue value;
    DWORD size = 0;
    std::optional<RegistryValue> result;
    if (RegQueryValueExA(key, name, nullptr, &value.Type, nullptr, &size) == ERROR_SUCCESS) {
        value.Data.resize(size);
        if (RegQueryValueExA(key, name, nullptr, &value.Type, reinterpret_cast<BYTE*>(value.Data.data()), &size) ==
            ERROR_SUCCESS) {
            value.Data.resize(size);
            result = value;
        }
    }
    RegCloseKey(key);
    return result;
}

RegistryValue Text(const std::string& text) { return {REG_SZ, text + '\0'}; }

RegistryValue Dword(std::uint32_t number) {
    RegistryValue value{REG_DWORD, std::string(4, '\0')};
    std::memcpy(value.Data.data(), &number, 4);
    return value;
}

std::ostream& operator<<(std::ostream& out, const std::optional<RegistryValue>& value) {
    if (!value) return out << "(missing)";
    out << "type " << value->Type << ",";
    for (const char c : value->Data) out << ' ' << static_cast<int>(static_cast<unsigned char>(c));
    return out;
}

bool operator==(const std::optional<RegistryValue>& read, const RegistryValue& expected) {
    return read && read->Type == expected.Type && read->Data == expected.Data;
}

// What the installation put on the disk, in bytes: every product file where the installer puts it.
std::uint64_t InstalledBytes(const std::string& destination) {
    std::uint64_t total = 0;
    for (const InstalledFile& file : kInstalledFiles) {
        const std::string name(file.Name);
        total += ReadFileBytes(file.Place == FilePlace::Help ? JoinPath(HelpFolder(WindowsFolder()), name)
                                                             : JoinPath(destination, name))
                     .size();
    }
    return total;
}

// The whole entry that the list of installed programs reads, every value with its type. folder is the
// destination as typed, prefix the same with the one "\" that names a file in it.
void ExpectEntry(const std::string& folder, const std::string& prefix) {
    const std::uint64_t bytes = InstalledBytes(folder);
    const struct {
        const char* Name;
        RegistryValue Expected;
    } values[] = {
        {"DisplayName", Text(kProduct)},
        {"UnInstallString", Text("\"" + prefix + "UnInstal.Exe\"")}, // quoted, blanks or not
        {"DisplayIcon", Text(prefix + "Herdsman.Exe,0")},
        {"DisplayVersion", Text(kDisplayVersion)},
        {"Publisher", Text(kPublisher)},
        {"InstallLocation", Text(folder)},
        // Kilobytes, rounded up: in bytes the list would show a thousand times the size.
        {"EstimatedSize", Dword(static_cast<std::uint32_t>((bytes + 1023) / 1024))},
        {"NoModify", Dword(1)},
        {"NoRepair", Dword(1)},
    };
    for (const auto& value : values) {
        EXPECT_EQ(ReadRegistryValue(kEntryKey, value.Name), value.Expected) << value.Name;
    }
    EXPECT_GT(bytes, 10240u) << "the installed files were not found";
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

    ExpectEntry("C:\\TAPE HERD", "C:\\TAPE HERD\\");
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
    ExpectEntry("C:\\TAPE\\", "C:\\TAPE\\"); // no doubled "\\"

    // No: nothing was started.
    std::this_thread::sleep_for(Millis{1500});
    EXPECT_EQ(FindWindowAnywhere("TapeHerdsmanMain", ""), nullptr);
}

TEST(Installation, ACancelledGroupDialogStillGivesTheEntryAndTheQuestion) {
    const std::string programs = ProgramsFolder();
    const std::vector<std::string> before = ShortcutsIn(programs);
    Install({"C:\\TAPE HERD", std::nullopt, true, IDNO});
    EXPECT_EQ(ShortcutsIn(programs), before);
    ExpectEntry("C:\\TAPE HERD", "C:\\TAPE HERD\\");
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

// ---- the access list of the destination ----

// One entry of an access list, its trustee as a SID string ("S-1-5-32-545").
struct AccessEntry {
    BYTE Type = ACCESS_ALLOWED_ACE_TYPE;
    std::string Trustee;
    ACCESS_MASK Mask = 0;
    BYTE Flags = 0;
    bool operator==(const AccessEntry&) const = default;
};

void PrintTo(const AccessEntry& entry, std::ostream* out) {
    *out << (entry.Type == ACCESS_ALLOWED_ACE_TYPE ? "allow " : "type " + std::to_string(entry.Type) + " ")
         << entry.Trustee << " mask 0x" << std::hex << entry.Mask << " flags 0x" << +entry.Flags << std::dec;
}

struct AccessList {
    bool Protected = false;
    std::string Owner;
    std::vector<AccessEntry> Entries;
    std::string Text; // the whole descriptor in SDDL, for messages and to compare before and after
};

const std::string kSystem = "S-1-5-18", kAdministrators = "S-1-5-32-544", kUsers = "S-1-5-32-545",
                  kAuthenticatedUsers = "S-1-5-11", kEveryone = "S-1-1-0";

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &text)) return "?";
    const std::string result = text;
    LocalFree(text);
    return result;
}

AccessList ReadAccessList(const std::string& path) {
    constexpr SECURITY_INFORMATION kWhat = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error =
        GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, kWhat, &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        throw DriverError("cannot read the access list of " + path + ": error " + std::to_string(error));
    }
    AccessList list;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    list.Protected = (control & SE_DACL_PROTECTED) != 0;
    list.Owner = SidText(owner);
    // No list at all lets everyone do everything.
    if (dacl == nullptr) list.Entries.push_back({ACCESS_ALLOWED_ACE_TYPE, kEveryone, GENERIC_ALL, 0});
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) throw DriverError("cannot read entry " + std::to_string(i) + " of " + path);
        // Allowed and denied entries share their layout: the header, the mask, then the SID.
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        list.Entries.push_back({allowed->Header.AceType, SidText(const_cast<DWORD*>(&allowed->SidStart)),
                                allowed->Mask, allowed->Header.AceFlags});
    }
    char* text = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, kWhat, &text, nullptr)) {
        list.Text = text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return list;
}

void CreateFolderWith(const std::string& path, const char* accessList) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(accessList, SDDL_REVISION_1, &descriptor, nullptr)) {
        throw DriverError(std::string("not an access list: ") + accessList);
    }
    SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
    const bool created = CreateDirectoryA(path.c_str(), &security);
    LocalFree(descriptor);
    if (!created) throw DriverError("cannot create " + path);
}

// Wine 8 keeps no access list: it makes one up from the Unix owner and mode (SYSTEM, the owner, Everyone), never
// protected, and takes no more from a list given at creation than that mode.
bool KeepsAccessLists() {
    const std::string probe = JoinPath(MakeTempFolder("acl"), "PROBE");
    CreateFolderWith(probe, "D:P(A;OICI;FA;;;SY)");
    return ReadAccessList(probe).Protected;
}

// What lets a trustee put in, replace, rename or delete a file, or change who may.
constexpr ACCESS_MASK kAnyChange = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                   FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                   GENERIC_ALL;

// Only SYSTEM, the administrators and the owner (the administrator who installed) may change `path`; Everyone
// and the authenticated users have no entry.
// `othersMayRead`: Everyone and the authenticated users may have an entry, to read and run only. Wine shows one
// for a list set on an existing folder (the mode it makes of it keeps the others' read bits).
void ExpectOnlyAdministratorsMayChange(const std::string& path, bool othersMayRead = false) {
    const AccessList list = ReadAccessList(path);
    for (const AccessEntry& entry : list.Entries) {
        EXPECT_TRUE(othersMayRead || (entry.Trustee != kEveryone && entry.Trustee != kAuthenticatedUsers))
            << path << ": " << testing::PrintToString(entry);
        if (entry.Type == ACCESS_ALLOWED_ACE_TYPE && entry.Trustee != kSystem && entry.Trustee != kAdministrators &&
            entry.Trustee != list.Owner) {
            EXPECT_EQ(entry.Mask & kAnyChange, 0u) << path << ": " << testing::PrintToString(entry);
        }
    }
}

TEST(Installation, AFolderItCreatesOnlyAdministratorsMayChangeAnExistingOneOpenToOthersOnceTheUserAgrees) {
    // Directly under the drive root, whose inheritable entries let any signed-in user modify what is below.
    const std::string created = "C:\\HERDACL";
    Install({created, std::nullopt, false, IDNO});
    ExpectOnlyAdministratorsMayChange(created);
    const AccessList list = ReadAccessList(created);
    if (KeepsAccessLists()) {
        EXPECT_TRUE(list.Protected) << "nothing may come from the drive root: " << list.Text;
        const BYTE toFilesAndFolders = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        EXPECT_EQ(list.Entries, (std::vector<AccessEntry>{
                                    {ACCESS_ALLOWED_ACE_TYPE, kSystem, FILE_ALL_ACCESS, toFilesAndFolders},
                                    {ACCESS_ALLOWED_ACE_TYPE, kAdministrators, FILE_ALL_ACCESS, toFilesAndFolders},
                                    {ACCESS_ALLOWED_ACE_TYPE, kUsers, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE,
                                     toFilesAndFolders}}))
            << list.Text;
        // The programs that an administrator starts inherit it.
        for (const char* name : {"Herdsman.Exe", "UnInstal.Exe"}) {
            ExpectOnlyAdministratorsMayChange(JoinPath(created, name));
        }
    } else {
        std::printf("This system keeps no access lists; read back as it makes them up: %s\n", list.Text.c_str());
    }

    // A folder that is there already and open to everyone is not used as it stands: the setup program asks. No
    // leaves it as it was, with nothing written into it; Yes gives it the list of a folder the setup program
    // creates (what Wine keeps of it), and the run's files inherit that.
    const std::string existing = "C:\\HERDOWN";
    CreateFolderWith(existing, "D:(A;OICI;FA;;;WD)");
    // Set again once it exists: at the creation Wine takes the process's umask off the mode it makes of the list.
    PSECURITY_DESCRIPTOR open = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open, nullptr);
    BOOL present = FALSE, defaulted = FALSE;
    PACL everyone = nullptr;
    GetSecurityDescriptorDacl(open, &present, &everyone, &defaulted);
    ASSERT_EQ(SetNamedSecurityInfoA(const_cast<char*>(existing.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, everyone, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    LocalFree(open);
    const AccessList before = ReadAccessList(existing);
    ASSERT_TRUE(std::any_of(before.Entries.begin(), before.Entries.end(),
                            [](const AccessEntry& entry) {
                                return entry.Trustee == kEveryone && (entry.Mask & kAnyChange) != 0;
                            }))
        << "an entry that lets Everyone change the folder: " << before.Text;
    const std::string disks = StageDisks();
    Process setup = Process::Start(JoinPath(disks, "SETUP.EXE"), disks);
    PressButton(WaitForDialog(setup, "License Agreement"), IDOK);
    const HWND destination = WaitForDialog(setup, "Destination Directory");
    SetItemText(destination, kDestinationEdit, existing);
    for (const int answer : {IDNO, IDYES}) {
        PressButton(destination, IDOK);
        const MessageBoxInfo question = WaitForMessageBox(setup, kProduct);
        EXPECT_EQ(question.Text, OpenFolderText(existing));
        Answer(question, answer);
        if (answer == IDNO) {
            std::this_thread::sleep_for(Millis{500});
            EXPECT_TRUE(IsWindow(destination) && IsVisible(destination)) << "No left the destination dialog";
            EXPECT_TRUE(ListFolder(existing).empty()) << "No wrote into " << existing;
            EXPECT_EQ(ReadAccessList(existing).Text, before.Text) << "No changed the folder's list";
        }
    }
    WaitUntil([&] { return !ListFolder(existing).empty(); }, "the run's first file in " + existing);
    setup.Terminate();
    ExpectOnlyAdministratorsMayChange(existing, true);
    if (KeepsAccessLists()) {
        EXPECT_TRUE(ReadAccessList(existing).Protected) << ReadAccessList(existing).Text;
    }
}

// ---- the uninstaller ----

TEST(Uninstaller, RemovesWhatTheInstallationLeftButTheSharedFiles) {
    const std::string programs = ProgramsFolder();
    Install({"C:\\TAPE HERD", std::string("Herd Tools"), false, IDNO});
    const std::string helpFolder = HelpFolder(WindowsFolder());
    ASSERT_TRUE(FileExists("C:\\TAPE HERD\\Herdsman.Exe"));
    ASSERT_TRUE(FileExists("C:\\TAPE HERD\\UnInstal.Exe"));
    ASSERT_TRUE(FileExists(JoinPath(programs, "Herd Tools.LNK")));
    ExpectEntry("C:\\TAPE HERD", "C:\\TAPE HERD\\");

    const auto command = RegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "UnInstallString");
    ASSERT_TRUE(command);
    RunUninstaller(*command, kProduct);

    for (const InstalledFile& file : kInstalledFiles) {
        const std::string name(file.Name);
        const std::string path = file.Place == FilePlace::Help ? JoinPath(helpFolder, name)
                                                                   : JoinPath("C:\\TAPE HERD", name);
        EXPECT_EQ(FileExists(path), KeptIfPresent(name)) << path;
    }
    EXPECT_FALSE(FileExists(JoinPath(programs, "Herd Tools.LNK")));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kEntryKey));
}

} // namespace
