#include "runtime/path.h"
#include "runtime/reg_ini_file.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <iterator>

namespace {
constexpr char kUninstallKey[] = "Software\\microsoft\\windows\\currentversion\\uninstall";
constexpr char kUninstallerFile[] = "UnInstal.Exe";
} // namespace

void RegisterUninstallEntry() {
    // The entry belongs to the machine; the class starts at the user's root, where it leaves the (usually
    // existing) uninstall key behind.
    TRegIniFile registry(kUninstallKey);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Unchecked: without the key, the write below fails with its own message.
    registry.OpenKey(kUninstallKey, true);
    const std::string& entry = SetupConfig.ProductName;
    const std::string& folder = InstallState.DestinationDir;
    // Tables and one call each: a call per value would cost the setup program its own code and unwind data.
    static constexpr const char* kTextNames[] = {"DisplayName",    "UnInstallString", "DisplayIcon",
                                                 "DisplayVersion", "Publisher",       "InstallLocation"};
    // Quoted: unquoted, a path with blanks lets Windows try "C:\Program.exe" first.
    const std::string uninstaller = "\"" + PathJoin(folder, kUninstallerFile) + "\"";
    // Unquoted: the list of installed programs reads the icon's index after the last comma, blanks or not.
    const std::string icon = PathJoin(folder, SetupConfig.MainProgramFile) + ",0";
    const std::string* const texts[] = {&SetupConfig.ProductName,    &uninstaller,           &icon,
                                        &SetupConfig.DisplayVersion, &SetupConfig.Publisher, &folder};
    for (std::size_t i = 0; i < std::size(texts); ++i) registry.WriteString(entry, kTextNames[i], *texts[i]);
    // The decoded payload is the main program followed by every other file, so its length is what the
    // installation put on the disk (help files included); the list shows kilobytes. The setup program can
    // neither change nor repair an installation: the list offers only removal.
    static constexpr const char* kNumberNames[] = {"EstimatedSize", "NoModify", "NoRepair"};
    const DWORD numbers[] = {(static_cast<DWORD>(InstallState.DecodedSize) + 1023) / 1024, 1, 1};
    for (std::size_t i = 0; i < std::size(numbers); ++i) registry.WriteDword(entry, kNumberNames[i], numbers[i]);
}
