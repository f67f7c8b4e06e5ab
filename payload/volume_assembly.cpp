#include "payload/volume_assembly.h"

#include "payload/catalogue_reader.h"
#include "payload/extraction.h"
#include "payload/payload_check.h"
#include "payload/volume_set.h"
#include "runtime/error_report.h"
#include "runtime/file_handle.h"
#include "runtime/path.h"
#include "runtime/record_file.h"
#include "runtime/text_template.h"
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

// The volume's size and checksum are gathered from the blocks as they pass, so a disk is read only once.
void CopyVolume(RecordFile& volume, RecordFile& archive, std::int32_t& copied, VolumeMode mode, VolumeTally& tally) {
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
        tally.Add({block, got});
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

VolumeTally CopyVolumeFile(const std::string& path, RecordFile& archive, std::int32_t& copied, VolumeMode mode) {
    RecordFile volume;
    // Opened for reading and writing although only read: a write-protected volume is a fatal error.
    OpenExisting(volume, path, FileAccess::ReadWrite, FileShare::Read);
    CheckIo();
    VolumeTally tally;
    CopyVolume(volume, archive, copied, mode, tally);
    Close(volume);
    CheckIo();
    return tally;
}

int Tell(HWND dialog, const std::string& text, UINT buttons) {
    return MessageBoxA(dialog, text.c_str(), SetupConfig.ProductName.c_str(), buttons);
}

// Copies a second or third volume until it is the one that was packed, or the user gives up. A wrong or damaged
// disk leaves nothing behind in the joined archive: the next disk is joined where this one began.
void CopyLaterVolume(HWND dialog, const std::string& path, const char* prompt, int number, RecordFile& archive,
                     std::int32_t& copied) {
    const std::int32_t copiedBefore = copied;
    while (ContinueFlag != 0) {
        const std::int32_t start = FileSize(archive);
        CheckIo();
        const VolumeTally tally = CopyVolumeFile(path, archive, copied, VolumeMode::Later);
        if (ContinueFlag == 0 || VolumeMatches(PayloadCheck, number, tally)) return;
        Seek(archive, start);
        CheckIo();
        Truncate(archive);
        CheckIo();
        copied = copiedBefore;
        if (Tell(dialog, WithDiskNumber(SetupConfig.BadDiskText, number), MB_OKCANCEL) != IDOK) {
            ContinueFlag = 0;
            return;
        }
        // OK takes whatever is there now; a disk taken out and not yet put back is asked for as usual.
        WaitForVolume(dialog, path, prompt);
    }
}

} // namespace

void AssembleVolumes(HWND dialog) {
    // A trailer other than the one built with this program would split the payload wrongly: stop before any
    // file is written.
    if (!ReadPayloadCatalogue() || !TrailerMatches(PayloadCheck, InstallState.Catalogue, InstallState.DecodedSize)) {
        Tell(dialog, SetupConfig.DamagedSetupText, MB_OK);
        ContinueFlag = 0;
        ReleaseProgressMeter();
        EndDialog(dialog, 0);
        return;
    }

    if (!BeginInstallation(dialog)) {
        ContinueFlag = 0;
        ReleaseProgressMeter();
        EndDialog(dialog, 0);
        return;
    }
    const std::string firstVolume = PathJoin(InstallState.SetupDir, SetupConfig.FirstVolumeFile);
    RecordFile volume;
    OpenExisting(volume, firstVolume, FileAccess::ReadWrite, FileShare::Read);
    CheckIo();
    RecordFile archive;
    CreateNew(archive, PathJoin(InstallState.DestinationDir, SetupConfig.JoinedArchiveFile), FileShare::Read,
              &InstallState.ArchiveIdentity);
    CheckIo();

    std::int32_t copied = 0;
    VolumeTally firstTally;
    CopyVolume(volume, archive, copied, VolumeMode::First, firstTally);
    Close(volume);
    CheckIo();
    // The first disk cannot be swapped while this program runs from it.
    if (ContinueFlag != 0 && !VolumeMatches(PayloadCheck, 1, firstTally)) {
        Tell(dialog, WithDiskNumber(SetupConfig.BadFirstDiskText, 1), MB_OK);
        ContinueFlag = 0;
    }

    // The disk's number is the prompt's last character.
    static_assert(kMaxVolumes <= 9);
    char prompt[] = "Please Insert Disk number 0";
    const std::string firstVolumeName = SetupConfig.FirstVolumeFile;
    const int volumeCount = InstallerVolumeCount(SetupConfig.VolumeCount);
    for (int number = 2; number <= volumeCount && ContinueFlag != 0; ++number) {
        // The record names the volume under way, as the installer has always left it.
        SetupConfig.FirstVolumeFile = VolumeName(firstVolumeName, number);
        const std::string path = PathJoin(InstallState.SetupDir, SetupConfig.FirstVolumeFile);
        prompt[sizeof prompt - 2] = static_cast<char>('0' + number);
        WaitForVolume(dialog, path, prompt);
        CopyLaterVolume(dialog, path, prompt, number, archive, copied);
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
