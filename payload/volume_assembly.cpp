#include "payload/volume_assembly.h"

#include "payload/catalogue_reader.h"
#include "runtime/error_report.h"
#include "runtime/file_handle.h"
#include "runtime/path.h"
#include "runtime/record_file.h"
#include "runtime/ui.h"
#include "screens/progress_meter.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::uint32_t kCopyBlockSize = 2048;

enum class VolumeMode { First, Later };

void CopyVolume(RecordFile& volume, RecordFile& archive, std::int32_t& copied, VolumeMode mode) {
    std::uint8_t block[kCopyBlockSize];
    for (;;) {
        const bool atEnd = Eof(volume);
        CheckIo();
        if (atEnd || ContinueFlag == 0) return;
        std::uint32_t got = 0;
        ReadSome(volume, block, kCopyBlockSize, &got);
        CheckIo();
        // A volume that shrinks under the copy must not spin here: nothing read is the end too.
        if (got == 0) return;
        WriteExact(archive, block, got);
        CheckIo();
        copied = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{copied} + got, std::numeric_limits<std::int32_t>::max()));
        if (mode == VolumeMode::First) {
            // The first volume redraws after every block, and above 100 % too.
            InstallState.ProgressMeter.LastDrawnPercent = -1;
            UpdateProgressMeter(copied, ExpectedArchiveSize, false);
        } else {
            UpdateProgressMeter(copied, ExpectedArchiveSize, true);
        }
        DrainMessageQueue();
    }
}

void WaitForVolume(HWND dialog, const std::string& volumePath, const char* prompt) {
    while (!FileExists(volumePath) && ContinueFlag != 0) {
        if (MessageBoxA(dialog, prompt, SetupConfig.ProductName.c_str(), MB_OKCANCEL) == IDOK) {
            if (!FileExists(volumePath)) MessageBoxA(dialog, SetupConfig.WrongDiskText.c_str(), "", MB_OK);
        } else if (!FileExists(volumePath)) {
            ContinueFlag = 0;
        }
    }
}

void CopyVolumeFile(const std::string& path, RecordFile& archive, std::int32_t& copied, VolumeMode mode) {
    RecordFile volume;
    // Opened for reading and writing although only read: a write-protected volume is a fatal error.
    OpenExisting(volume, path, FileAccess::ReadWrite, FileShare::Read);
    CheckIo();
    CopyVolume(volume, archive, copied, mode);
    Close(volume);
    CheckIo();
}

} // namespace

void AssembleVolumes(HWND dialog) {
    ReadPayloadCatalogue();

    const std::string firstVolume = PathJoin(InstallState.SetupDir, SetupConfig.FirstVolumeFile);
    RecordFile volume;
    OpenExisting(volume, firstVolume, FileAccess::ReadWrite, FileShare::Read);
    CheckIo();
    RecordFile archive;
    CreateNew(archive, PathJoin(InstallState.DestinationDir, SetupConfig.JoinedArchiveFile), FileShare::Read);
    CheckIo();

    std::int32_t copied = 0;
    CopyVolume(volume, archive, copied, VolumeMode::First);
    Close(volume);
    CheckIo();

    struct LaterVolume {
        std::int32_t number;
        const char* prompt;
        const char* extension;
    };
    static constexpr LaterVolume kLaterVolumes[] = {
        {2, "Please Insert Disk number 2", ".002"},
        {3, "Please Insert Disk number 3", ".003"},
    };
    const std::int32_t volumeCount = std::clamp(SetupConfig.VolumeCount, 1, 3);
    for (const LaterVolume& later : kLaterVolumes) {
        if (volumeCount < later.number || ContinueFlag == 0) break;
        SetupConfig.FirstVolumeFile = ReplaceExtension(SetupConfig.FirstVolumeFile, later.extension);
        WaitForVolume(dialog, PathJoin(InstallState.SetupDir, SetupConfig.FirstVolumeFile), later.prompt);
        if (ContinueFlag != 0)
            CopyVolumeFile(PathJoin(InstallState.SetupDir, SetupConfig.FirstVolumeFile), archive, copied,
                           VolumeMode::Later);
    }

    Close(archive);
    CheckIo();
    ReleaseProgressMeter();
    EndDialog(dialog, ContinueFlag);
}

INT_PTR CALLBACK VolumeAssemblyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return GuardCallback([&]() -> INT_PTR {
        if (message != kWorkMessage) {
            HandleProgressDialogMessage(dialog, message, wParam);
            return 0;
        }
        AssembleVolumes(dialog);
        return 1;
    });
}
