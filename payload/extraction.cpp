#include "payload/extraction.h"

#include "payload/extraction_rules.h"
#include "payload/lzh_decoder.h"
#include "payload/payload_check.h"
#include "payload/stream_adapters.h"
#include "runtime/error_report.h"
#include "runtime/file_handle.h"
#include "runtime/path.h"
#include "runtime/record_file.h"
#include "screens/progress_meter.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <cstdint>
#include <string>

namespace {

// An earlier installation's main program waits under a temporary name in the same folder while this run
// decodes into its place. A stop or a failure, a fatal one included (it leaves through the destructor),
// puts it back as it was; once the decoded payload is complete it goes. A file that cannot be moved
// (another program holds it open) stays where it is and is written in place, as it always was.
class EarlierMainProgram {
public:
    explicit EarlierMainProgram(const std::string& path) : Path_(path) {
        if (!FileExists(path)) return;
        char aside[MAX_PATH] = {};
        if (GetTempFileNameA(FolderPart(path).c_str(), "OLD", 0, aside) == 0) return;
        if (MoveFileExA(path.c_str(), aside, MOVEFILE_REPLACE_EXISTING)) Aside_ = aside;
        else DeleteFileA(aside);
    }
    EarlierMainProgram(const EarlierMainProgram&) = delete;
    EarlierMainProgram& operator=(const EarlierMainProgram&) = delete;

    ~EarlierMainProgram() {
        if (Aside_.empty()) return;
        InstallStateRecord& state = InstallState;
        // What this run wrote in its place must be closed before it can be replaced.
        if (state.PayloadHandle > 0) {
            FileClose(state.PayloadHandle);
            state.PayloadHandle = 0;
        }
        if (MoveFileExA(Aside_.c_str(), Path_.c_str(), MOVEFILE_REPLACE_EXISTING)) state.MainProgramWritten = false;
    }

    // The decoded payload is complete. A program still running cannot be deleted; it goes when Windows
    // next starts.
    void Drop() {
        if (Aside_.empty()) return;
        if (!DeleteFileA(Aside_.c_str())) MoveFileExA(Aside_.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        Aside_.clear();
    }

private:
    std::string Path_;
    std::string Aside_;
};

} // namespace

void DecodePayload() {
    InstallStateRecord& state = InstallState;
    state.ArchiveHandle = 0;
    state.PayloadHandle = 0;

    const std::string payloadPath = PathJoin(state.DestinationDir, SetupConfig.MainProgramFile);
    EarlierMainProgram earlier(payloadPath);
    state.PayloadHandle = FileCreate(payloadPath);
    // A payload that cannot be created (one in use, say) is written over in place; the final cut trims it.
    if (state.PayloadHandle < 0)
        state.PayloadHandle = FileOpen(payloadPath, HandleMode::Write, HandleShare::ReadWrite);
    if (state.PayloadHandle < 0) {
        ContinueFlag = 0;
        return;
    }
    state.MainProgramWritten = true;

    state.InputPos = 1;
    state.InputCount = 0;
    state.OutputPos = 1;
    state.ReadsPastEnd = 0;

    const std::string archivePath = PathJoin(state.DestinationDir, SetupConfig.JoinedArchiveFile);
    state.ArchiveHandle = FileOpen(archivePath, HandleMode::Read, HandleShare::None);
    if (state.ArchiveHandle > 0) {
        LzhDecode(state.DecodedSize, state.DecoderInput, state.DecoderOutput);
        if (ContinueFlag == 1) {
            std::uint16_t unused = 0;
            WritePayload(nullptr, 0, unused);
        }
        FileClose(state.ArchiveHandle);
        DeleteFileA(archivePath.c_str());
    } else {
        // Without the archive there is nothing to install: splitting an empty payload would only write
        // empty files, so the step stops and the sequence aborts with its clean-up.
        ContinueFlag = 0;
    }

    if (state.PayloadHandle > 0) {
        FileClose(state.PayloadHandle);
        state.PayloadHandle = 0;
    }
    if (ContinueFlag == 1) earlier.Drop();
}

void SplitPayload() {
    InstallStateRecord& state = InstallState;
    const std::string payloadPath = PathJoin(state.DestinationDir, SetupConfig.MainProgramFile);
    RecordFile payload;
    OpenExisting(payload, payloadPath, FileAccess::ReadWrite, FileShare::Read);
    CheckIo();

    std::uint8_t buffer[kSplitBlockSize];
    const std::string helpFolder = PathJoin(state.WindowsDir, "Help");
    for (const CatalogueEntry& entry : state.Catalogue) {
        // A catalogue must never make the installer write outside the destination or the help folder, and a
        // negative offset names no stretch of the payload.
        if (!IsBareFileName(entry.Name) || entry.Offset < 0) continue;
        Seek(payload, entry.Offset);

        const std::string local = PathJoin(state.DestinationDir, entry.Name);
        if (FileExists(local) && KeepsExistingFile(entry.Name)) continue;
        const std::string target = IsHelpFile(entry.Name) ? PathJoin(helpFolder, entry.Name) : local;

        // A failure left pending by the previous entry's copy must not count against this creation.
        IoResult();
        RecordFile out;
        CreateNew(out, target, FileShare::Read);
        if (IoResult() != 0) {
            CreateNew(out, local, FileShare::Read);
            if (IoResult() != 0) continue;
        }
        CopyStretch(
            entry.Size,
            [&](std::int32_t count) {
                std::uint32_t got = 0;
                ReadSome(payload, buffer, static_cast<std::uint32_t>(count), &got);
                return static_cast<std::int32_t>(got);
            },
            [&](std::int32_t count) {
                // An installed file must be the product's whole: a failed or short write is fatal.
                IoResult();
                WriteExact(out, buffer, static_cast<std::uint32_t>(count));
                CheckIo();
            });
        Close(out);
    }

    // With no entry the whole payload is the main program. A head offset that cannot be set must not cut the
    // program wherever the last copy left the position.
    if (!state.Catalogue.empty() && state.Catalogue.front().Offset >= 0) {
        IoResult();
        Seek(payload, state.Catalogue.front().Offset);
        if (IoResult() == 0) Truncate(payload);
    }
    Close(payload);
    IoResult(); // failures of the split and the cut are not reported
    state.Catalogue.clear();
}

INT_PTR CALLBACK ExtractionDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    return GuardCallback([&]() -> INT_PTR {
        if (message != kWorkMessage) {
            // Once the files are in place, stopping could only leave half an installation (or remove an
            // earlier one's files that this run replaced): a Yes that comes after the work keeps it whole.
            HandleProgressDialogMessage(dialog, message, wParam, LateTermination::KeepsTheResult);
            return 0;
        }
        DecodePayload();
        if (StreamCutShort(InstallState.ReadsPastEnd))
            MessageBoxA(dialog, SetupConfig.ArchiveCutShortText.c_str(), SetupConfig.ProductName.c_str(), MB_OK);
        if (ContinueFlag == 1) SplitPayload();
        ReleaseProgressMeter();
        EndDialog(dialog, ContinueFlag);
        return 1;
    });
}
