#include "setup/run_setup.h"

#include "payload/catalogue_reader.h"
#include "payload/extraction.h"
#include "payload/run_claim.h"
#include "runtime/exception.h"
#include "payload/stream_adapters.h"
#include "runtime/code_page.h"
#include "runtime/error_report.h"
#include "runtime/file_handle.h"
#include "runtime/file_system.h"
#include "runtime/path.h"
#include "runtime/text_template.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <windows.h>

#include <array>
#include <string>

namespace {

constexpr std::size_t kAdapterBlockAllocation = 2064;

enum class WhenMissing { EndRun, Abort };

struct Step {
    const char* Template;
    DLGPROC Procedure;
    WhenMissing Missing;
};

// The fixed chain. Step 5's result only decides the shortcut; every other step must end with 1.
constexpr std::array<Step, 5> kSteps{{
    {"License", LicenceDialogProc, WhenMissing::EndRun},
    {"Main", DestinationDialogProc, WhenMissing::Abort},
    {"IProgress", VolumeAssemblyProc, WhenMissing::Abort},
    {"Progress", ExtractionDialogProc, WhenMissing::Abort},
    {"Group", GroupDialogProc, WhenMissing::Abort},
}};
constexpr std::size_t kGroupStep = 4;

enum class StepOutcome { Ran, Missing };

// Looks the template up and runs it modally over the backdrop; a template that cannot be found or loaded
// counts as missing.
StepOutcome RunStep(const Step& step) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    const HRSRC found = FindResourceA(instance, step.Template, MAKEINTRESOURCEA(5));
    if (found == nullptr) return StepOutcome::Missing;
    const HGLOBAL loaded = LoadResource(instance, found);
    if (loaded == nullptr) return StepOutcome::Missing;
    InstallState.StepResult = static_cast<std::int32_t>(
        DialogBoxParamA(instance, step.Template, InstallState.BackdropWindow, step.Procedure, 0));
    FreeResource(loaded);
    return StepOutcome::Ran;
}

void DeleteIfFile(const std::string& path) {
    if (FileExists(path)) FsDelete(path.c_str());
}

void AskFinalQuestion() {
    // The question has no owner: a click on an enabled backdrop would raise the backdrop over it.
    EnableWindow(InstallState.BackdropWindow, FALSE);
    const std::string text = SetupConfig.SuccessText + SetupConfig.ProductName + "?";
    if (MessageBoxA(nullptr, text.c_str(), SetupConfig.ProductName.c_str(), MB_YESNO) == IDYES) {
        LaunchInstalledProgram();
    }
}

// A run stopped before its commit is rolled back: the earlier installation is there again as it was, and
// nothing of this run is left. Only a run that committed (and then found no "Group" template) has a main
// program of its own to delete. Nothing is deleted elsewhere: until the destination step has accepted a
// folder, DestinationDir is empty or holds text that was refused.
void CleanUpAfterAbort() {
    RollBackInstallation();
    FatalErrorCleanup = nullptr;
    if (InstallState.MainProgramWritten) DeleteIfFile(PathJoin(InstallState.DestinationDir, SetupConfig.MainProgramFile));
    MessageBoxA(InstallState.BackdropWindow, SetupConfig.AbortedText.c_str(), SetupConfig.ProductName.c_str(),
                MB_OK);
}

// The program names its own file and the volumes beside it through the ANSI functions, which write a character
// that the code page lacks as "?" or as a look-alike: the path then names nothing, and the run would end with a
// bare I/O error. So the ANSI form of its own path must name its own file.
bool OwnPathNamesItself() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return length > 0 && length < MAX_PATH && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Looked up rather than imported, like SetDefaultDllDirectories: one more import entry took the release build's
// import table over a 512-byte step of the file, and past the first disk's budget (scripts/size-report.sh).
unsigned SystemAnsiCodePage() {
    using GetAcpProc = UINT(WINAPI*)();
    const auto proc = reinterpret_cast<GetAcpProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetACP")));
    return proc != nullptr ? proc() : 0;
}

std::string RollBackBeforeReport() noexcept {
    try {
        RollBackInstallation();
    } catch (const Exception& left) {
        return left.Message();
    } catch (...) {
        // Out of memory while the run is ending: the journal stays for the next run to settle.
    }
    return {};
}

} // namespace

void RestrictDllSearchToSystemFolder() {
    // Looked up, not imported: the function is missing on Windows versions before the 2011 loader update.
    using SetDefaultDllDirectoriesProc = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return;
    const auto proc = reinterpret_cast<SetDefaultDllDirectoriesProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (proc != nullptr) proc(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void RunSetup() {
    const HINSTANCE instance = GetModuleHandleA(nullptr);

    WNDCLASSA backdropClass{};
    backdropClass.style = CS_PARENTDC;
    backdropClass.lpfnWndProc = BackdropWindowProc;
    backdropClass.lpszClassName = "MLSetUp";

    char ownPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    InstallState.SetupDir = FolderPart(ownPath);

    InstallState.InputBlock = new std::uint8_t[kAdapterBlockAllocation];
    InstallState.OutputBlock = new std::uint8_t[kAdapterBlockAllocation];
    InstallState.DecoderInput = ReadArchive;
    InstallState.DecoderOutput = WritePayload;

    InstallState.ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    InstallState.ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The manifest declares the program DPI-aware, so the system reports its real scale here and stretches nothing.
    HDC screen = GetDC(nullptr);
    InstallState.Dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    backdropClass.hInstance = instance;
    RegisterClassA(&backdropClass);
    InstallState.BackdropWindow =
        CreateWindowExA(0, "MLSetUp", "Installation", WS_POPUP | WS_VISIBLE, 0, 0, InstallState.ScreenWidth,
                        InstallState.ScreenHeight, nullptr, nullptr, instance, nullptr);
    InstallState.LogoBitmap = LoadBitmapA(instance, "logo");
    GetWindowsDirectoryA(InstallState.WindowsDir, sizeof InstallState.WindowsDir);
    InstallState.AbortFlag = false;

    // A fatal error puts the earlier installation back before it is reported.
    FatalErrorCleanup = RollBackBeforeReport;
    // A run that was killed is put in order before anything else, wherever it was.
    bool endRun = false;
    if (ReadPayloadCatalogue()) {
        PrepareInstallation(SetupConfig.DefaultDestination);
        endRun = TellIfUnsettled(InstallState.BackdropWindow, InstallState.Transaction.RecoverRecordedRun());
    }
    for (std::size_t index = 0; index < kSteps.size() && !endRun && !InstallState.AbortFlag; ++index) {
        const Step& step = kSteps[index];
        if (RunStep(step) == StepOutcome::Missing) {
            if (step.Missing == WhenMissing::EndRun) endRun = true;
            else InstallState.AbortFlag = true;
            continue;
        }
        if (index == kGroupStep) {
            if (InstallState.StepResult == 1) CreateStartMenuShortcut();
            RegisterUninstallEntry();
            AskFinalQuestion();
        } else if (InstallState.StepResult != 1) {
            InstallState.AbortFlag = true;
        }
    }

    if (InstallState.AbortFlag) CleanUpAfterAbort();

    delete[] InstallState.InputBlock;
    InstallState.InputBlock = nullptr;
    delete[] InstallState.OutputBlock;
    InstallState.OutputBlock = nullptr;
}

int SetupMain() {
    RestrictDllSearchToSystemFolder();
    // Paths are walked by characters of this code page: on East Asian Windows a "\" byte may end a character.
    SetAnsiCodePage(SystemAnsiCodePage());
    if (!OwnPathNamesItself()) {
        MessageBoxA(nullptr, SetupConfig.SetupFolderText.c_str(), SetupConfig.ProductName.c_str(), MB_OK | MB_ICONSTOP);
        return 0;
    }
    // One run of the product's setup program or uninstaller at a time: a second one would take this run's journal
    // for a killed run's.
    const RunClaim claim = ClaimRun(SetupConfig.MainProgramFile);
    if (claim.Result != ClaimResult::Held) {
        const std::string text =
            claim.Result == ClaimResult::Busy
                ? SetupConfig.AnotherRunText
                : FillIn(SetupConfig.ClaimFailedText, "%s",
                         {claim.Path, IoErrorText(static_cast<int>(claim.Error)), claim.Path});
        MessageBoxA(nullptr, text.c_str(), SetupConfig.ProductName.c_str(), MB_OK | MB_ICONSTOP);
        return 0;
    }
    GuardCallback([] { RunSetup(); });
    return 0;
}
