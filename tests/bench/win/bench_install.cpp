// Times the installation proper under Wine, phase by phase, with the installer's own step code: volume
// assembly (the "IProgress" dialog), decoding, the split and the commit (the "Progress" dialog), and next to them the
// floor that decoding cannot go below here: one queue drain per compressed byte, with nothing else done.
//
// Usage: BENCH_INSTALL.EXE <destination folder>. The program must carry a catalogue trailer (herdpack seal)
// and have the first volume beside it; scripts/bench-install.sh prepares both. Prints one "name value" line
// per figure.
#include "payload/extraction.h"
#include "payload/stream_adapters.h"
#include "runtime/error_report.h"
#include "runtime/path.h"
#include "runtime/ui.h"
#include "screens/progress_meter.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double AssemblySeconds = 0, DecodingSeconds = 0, SplitSeconds = 0, CommitSeconds = 0, DrainSeconds = 0;
std::int32_t ArchiveBytes = 0;

INT_PTR CALLBACK TimedAssemblyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kWorkMessage) return VolumeAssemblyProc(dialog, message, wParam, lParam);
    const double start = Now();
    const INT_PTR result = VolumeAssemblyProc(dialog, message, wParam, lParam);
    AssemblySeconds = Now() - start;
    return result;
}

// ExtractionDialogProc's work, with a clock between its parts.
INT_PTR CALLBACK TimedExtractionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return GuardCallback([&]() -> INT_PTR {
        if (message != kWorkMessage) {
            HandleProgressDialogMessage(dialog, message, wParam);
            return 0;
        }
        const double start = Now();
        DecodePayload();
        const double decoded = Now();
        if (ContinueFlag == 1) SplitPayload();
        const double split = Now();
        if (ContinueFlag == 1) CommitStagedFiles();
        CommitSeconds = Now() - split;
        SplitSeconds = split - decoded;
        DecodingSeconds = decoded - start;
        ReleaseProgressMeter();
        EndDialog(dialog, ContinueFlag);
        return 1;
    });
}

// The same dialog doing nothing but what decoding does once per compressed byte: drain the queue.
INT_PTR CALLBACK DrainOnlyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return GuardCallback([&]() -> INT_PTR {
        if (message != kWorkMessage) {
            HandleProgressDialogMessage(dialog, message, wParam);
            return 0;
        }
        const double start = Now();
        for (std::int32_t i = 0; i < ArchiveBytes; ++i) DrainMessageQueue();
        DrainSeconds = Now() - start;
        ReleaseProgressMeter();
        EndDialog(dialog, 1);
        return 1;
    });
}

std::int64_t FileLength(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int Run(const std::string& destination) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    char ownPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    InstallState.SetupDir = FolderPart(ownPath);
    std::uint8_t input[2064], output[2064];
    InstallState.InputBlock = input;
    InstallState.OutputBlock = output;
    InstallState.DecoderInput = ReadArchive;
    InstallState.DecoderOutput = WritePayload;
    InstallState.ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    InstallState.ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    GetWindowsDirectoryA(InstallState.WindowsDir, sizeof InstallState.WindowsDir);
    CreateDirectoryA(destination.c_str(), nullptr);
    SetCurrentDirectoryA(destination.c_str());
    InstallState.DestinationDir = destination;

    ArchiveBytes = static_cast<std::int32_t>(FileLength(PathJoin(InstallState.SetupDir, SetupConfig.FirstVolumeFile)));
    if (DialogBoxParamA(instance, "IProgress", nullptr, TimedAssemblyProc, 0) != 1) return 3;
    if (DialogBoxParamA(instance, "Progress", nullptr, TimedExtractionProc, 0) != 1) return 4;
    DialogBoxParamA(instance, "Progress", nullptr, DrainOnlyProc, 0);

    std::printf("archive_bytes %d\n", ArchiveBytes);
    std::printf("decoded_bytes %d\n", InstallState.DecodedSize);
    std::printf("installed_main_bytes %lld\n",
                static_cast<long long>(FileLength(PathJoin(destination, SetupConfig.MainProgramFile))));
    std::printf("assembly_s %.3f\n", AssemblySeconds);
    std::printf("decoding_s %.3f\n", DecodingSeconds);
    std::printf("split_s %.3f\n", SplitSeconds);
    std::printf("commit_s %.3f\n", CommitSeconds);
    std::printf("install_s %.3f\n", AssemblySeconds + DecodingSeconds + SplitSeconds + CommitSeconds);
    std::printf("drain_floor_s %.3f\n", DrainSeconds);
    std::printf("drain_us_per_byte %.2f\n", ArchiveBytes > 0 ? DrainSeconds * 1e6 / ArchiveBytes : 0.0);
    std::printf("decoding_to_floor %.2f\n", DrainSeconds > 0 ? DecodingSeconds / DrainSeconds : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_install <destination folder>\n");
        return 2;
    }
    const std::string destination = argv[1];
    return GuardCallback([&] { return Run(destination); });
}
