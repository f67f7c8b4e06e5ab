#include "setup/steps.h"

void RegisterUninstallEntry() {}
void LaunchInstalledProgram() {}
