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
    registry.WriteString(SetupConfig.ProductName, "DisplayName", SetupConfig.ProductName);
    // Quoted: unquoted, a path with blanks lets Windows try "C:\Program.exe" first.
    registry.WriteString(SetupConfig.ProductName, "UnInstallString",
                         "\"" + PathJoin(InstallState.DestinationDir, kUninstallerFile) + "\"");
}
