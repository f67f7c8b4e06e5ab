#include "runtime/path.h"
#include "runtime/reg_ini_file.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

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
    registry.WriteString(entry, "DisplayName", SetupConfig.ProductName);
    // Quoted: unquoted, a path with blanks lets Windows try "C:\Program.exe" first.
    registry.WriteString(entry, "UnInstallString", "\"" + PathJoin(folder, kUninstallerFile) + "\"");
    // Unquoted: the list of installed programs reads the icon's index after the last comma, blanks or not.
    registry.WriteString(entry, "DisplayIcon", PathJoin(folder, SetupConfig.MainProgramFile) + ",0");
    registry.WriteString(entry, "DisplayVersion", SetupConfig.DisplayVersion);
    registry.WriteString(entry, "Publisher", SetupConfig.Publisher);
    registry.WriteString(entry, "InstallLocation", folder);
    // The decoded payload is the main program followed by every other file, so its length is what the
    // installation put on the disk (help files included); the list shows kilobytes.
    registry.WriteDword(entry, "EstimatedSize", (static_cast<DWORD>(InstallState.DecodedSize) + 1023) / 1024);
    // The setup program can neither change nor repair an installation: the list offers only removal.
    registry.WriteDword(entry, "NoModify", 1);
    registry.WriteDword(entry, "NoRepair", 1);
}
