// The installation and the uninstaller in a Japanese Windows (ANSI code page 932, Shift JIS), into a folder whose
// name ends in a character whose second byte is 0x5C, the byte of "\": 能 is 0x94 0x5C. The scenario runs under
// tests/e2e/locale-run.sh, which starts Wine in the ja_JP.UTF-8 locale; this driver and the programs it starts
// all see code page 932.
#include "product/programs/installed_files.h"
#include "tests/e2e/install_steps.h"
#include "tests/e2e/uninstall_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace e2e;

namespace {

const std::string kParent = "C:\\PROGRAM FILES"; // as the destination control, which types capitals, shows it
const std::string kFolderName = "\x8B\x40\x94\x5C"; // 機能 in code page 932
const std::string kFolder = kParent + "\\" + kFolderName;
const std::string kEntryKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + kProduct;

// What the parent folder holds whose name starts like the installation folder's, besides that folder: files
// that a join without its separator would have put there.
std::vector<std::string> StraysInParent() {
    std::vector<std::string> strays;
    for (const std::string& name : ListFolder(kParent)) {
        if (name != kFolderName && name.rfind(kFolderName, 0) == 0) strays.push_back(name);
    }
    return strays;
}

TEST(JapaneseWindows, InstallsIntoAFolderEndingInA5CCharacterAndUninstallsWithoutATrace) {
    ASSERT_EQ(GetACP(), 932u) << "Wine did not start in the ja_JP.UTF-8 locale (scripts/install-deps.sh makes it)";
    CreateDirectoryA(HelpFolder().c_str(), nullptr);
    const std::string programs = ProgramsFolder();
    Process setup = StartSetup(StageDisk("dist", 1));
    PassLicenceAndDestination(setup, kFolder);
    FinishWithoutLaunch(setup);

    for (const InstalledFile& file : kInstalledFiles) {
        const std::string name(file.Name);
        const std::string path = (file.Place == FilePlace::Help ? HelpFolder() : kFolder) + "\\" + name;
        EXPECT_TRUE(FileExists(path)) << path;
    }
    EXPECT_EQ(StraysInParent(), std::vector<std::string>{});
    const auto command = RegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "UnInstallString");
    ASSERT_TRUE(command);
    EXPECT_EQ(*command, "\"" + kFolder + "\\UnInstal.Exe\"");
    ASSERT_TRUE(FileExists(programs + "\\TapeHerdsman.LNK"));

    // Yes to the removal and to the data files: nothing of the product stays.
    const UninstallRun run = RunUninstaller(*command, kProduct, IDYES, IDYES);
    EXPECT_EQ(run.Report, "TapeHerdsman has been removed from your computer.");
    EXPECT_FALSE(FolderExists(kFolder));
    for (const InstalledFile& file : kInstalledFiles) {
        if (file.Place == FilePlace::Help) {
            EXPECT_FALSE(FileExists(HelpFolder() + "\\" + std::string(file.Name)));
        }
    }
    EXPECT_EQ(StraysInParent(), std::vector<std::string>{});
    EXPECT_FALSE(FileExists(programs + "\\TapeHerdsman.LNK"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kEntryKey));
}

} // namespace
