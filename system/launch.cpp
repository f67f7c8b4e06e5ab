#include "runtime/path.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <shellapi.h>

void LaunchInstalledProgram() {
    // A launch that fails leaves the installation as it is; the setup program ends either way.
    ShellExecuteA(InstallState.BackdropWindow, nullptr,
                  PathJoin(InstallState.DestinationDir, SetupConfig.MainProgramFile).c_str(), nullptr,
                  InstallState.DestinationDir.c_str(), SW_SHOW);
}
