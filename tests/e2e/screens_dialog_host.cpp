// A stand-in for the setup sequence that runs one of the screens' dialogs on its own, so that a scenario
// can see what the dialog left in the install state. Usage: SCREENS_HOST.EXE <template> <report file>.
// The report holds one line each: the dialog's result, GroupName, DestinationDir, StartupFolderFlag and
// the current directory.
#include "runtime/error_report.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

DLGPROC ProcedureOf(const std::string& name) {
    if (name == "License") return LicenceDialogProc;
    if (name == "Main") return DestinationDialogProc;
    if (name == "Group") return GroupDialogProc;
    return nullptr;
}

int RunDialog(const std::string& name, const std::string& reportPath) {
    const DLGPROC procedure = ProcedureOf(name);
    if (procedure == nullptr) return 2;
    InstallState.ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    InstallState.ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    // A value that no dialog stores, so that the group dialog's store of 0 shows.
    InstallState.StartupFolderFlag = 7;
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), name.c_str(), nullptr, procedure, 0);
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    FILE* report = std::fopen(reportPath.c_str(), "wb");
    if (report == nullptr) return 3;
    std::fprintf(report, "%d\n%s\n%s\n%d\n%s\n", static_cast<int>(result), SetupConfig.GroupName.c_str(),
                 InstallState.DestinationDir.c_str(), InstallState.StartupFolderFlag, current);
    std::fclose(report);
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    // The two arguments are plain words without blanks: the template, then the report's path.
    const std::string arguments = commandLine;
    const std::size_t blank = arguments.find(' ');
    if (blank == std::string::npos) return 2;
    return GuardCallback([&] { return RunDialog(arguments.substr(0, blank), arguments.substr(blank + 1)); });
}
