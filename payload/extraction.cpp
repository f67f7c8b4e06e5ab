#include "payload/extraction.h"

#include "payload/extraction_rules.h"
#include "payload/install_transaction.h"
#include "payload/lzh_decoder.h"
#include "payload/payload_check.h"
#include "payload/stream_adapters.h"
#include "runtime/error_report.h"
#include "runtime/exception.h"
#include "runtime/file_handle.h"
#include "runtime/file_system.h"
#include "runtime/path.h"
#include "runtime/record_file.h"
#include "screens/progress_meter.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <cstdint>
#include <string>

namespace {

// The owner of the Retry/Cancel question: the progress dialog while it works.
HWND QuestionOwner = nullptr;

TransactionFolders InstallFolders() {
    return {InstallState.DestinationDir, PathJoin(InstallState.WindowsDir, "Help")};
}

JournalEntry* FindStageable(JournalPlace place, const std::string& name) {
    return FindJournalEntry(InstallState.Journal, place, name);
}

bool AskToRetry(const std::string& path, unsigned long error) {
    const bool inUse =
        error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
    const std::string reason = inUse ? SetupConfig.InUseReason : IoErrorText(static_cast<int>(error));
    const std::string text = FillIn(SetupConfig.CannotWriteText, "%s", {path, reason});
    return MessageBoxA(QuestionOwner, text.c_str(), SetupConfig.ProductName.c_str(), MB_RETRYCANCEL) == IDRETRY;
}

// Whether anything stands under the name. A name that cannot be queried may be a file the installer must keep:
// that is fatal rather than a guess.
bool NameTaken(const std::string& path) {
    if (FsAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    if (IsMissingFileError(GetLastError())) return false;
    RaiseLastError();
}

// Creates the staged file of a catalogued name: a help file in the help folder when it can be made there, every
// file in the destination otherwise. Null when the user gives up on a file that cannot be made.
JournalEntry* CreateStaged(const std::string& name, RecordFile& out) {
    const TransactionFolders folders = InstallFolders();
    for (;;) {
        if (IsHelpFile(name)) {
            if (JournalEntry* help = FindStageable(JournalPlace::Help, name)) {
                CreateNew(out, StagedPath(folders, *help), FileShare::Read);
                // Only a help folder that is missing or closed to this user sends the file to the destination;
                // any other failure would leave an earlier help file there that is not the product's.
                const int status = IoResult();
                if (status == 0) return help;
                if (!IsMissingFileError(static_cast<unsigned long>(status)) && status != ERROR_ACCESS_DENIED)
                    throw EInOutError(status);
            }
        }
        JournalEntry* local = FindStageable(JournalPlace::Destination, name);
        if (local == nullptr) return nullptr;
        CreateNew(out, StagedPath(folders, *local), FileShare::Read);
        const int status = IoResult();
        if (status == 0) return local;
        if (!IsRetryableFileError(static_cast<unsigned long>(status))) throw EInOutError(status);
        if (!AskToRetry(TargetPath(folders, *local), static_cast<unsigned long>(status))) return nullptr;
    }
}

// A staged file must be the product's whole: its length is checked before it is closed, and it reaches the disk
// before the run can commit to it.
void FinishStaged(RecordFile& file, std::int32_t expectedSize) {
    const std::int32_t size = FileSize(file);
    CheckIo();
    if (size != expectedSize) throw EInOutError(100);
    Flush(file);
    CheckIo();
    Close(file);
    CheckIo();
}

} // namespace

void BeginInstallation() {
    InstallStateRecord& state = InstallState;
    const TransactionFolders folders = InstallFolders();
    // What a killed or crashed run left here is put in order before this run writes anything.
    if (RecoverInstallation(folders, SetupConfig.MainProgramFile) == Recovery::Failed) {
        const DWORD error = GetLastError();
        throw EInOutError(error != 0 ? static_cast<int>(error) : ERROR_ACCESS_DENIED);
    }
    state.Journal = PlanInstallJournal(state.Catalogue, SetupConfig.MainProgramFile, SetupConfig.JoinedArchiveFile);
    RemoveLeftoverSetAsides(folders, state.Journal);
    WriteJournal(folders, SetupConfig.MainProgramFile, state.Journal);
    state.TransactionOpen = true;
}

void RollBackInstallation() noexcept {
    InstallStateRecord& state = InstallState;
    // What this run still holds open must be closed before it can be moved or deleted.
    if (state.PayloadHandle > 0) FileClose(state.PayloadHandle);
    if (state.ArchiveHandle > 0) FileClose(state.ArchiveHandle);
    state.PayloadHandle = 0;
    state.ArchiveHandle = 0;
    if (!state.TransactionOpen) return;
    state.TransactionOpen = false;
    try {
        SettleInstallation(InstallFolders(), SetupConfig.MainProgramFile, state.Journal);
    } catch (...) {
        // Out of memory while the run is ending: the journal stays for the next run to settle.
    }
}

void DecodePayload() {
    InstallStateRecord& state = InstallState;
    state.ArchiveHandle = 0;
    state.PayloadHandle = 0;
    if (!state.TransactionOpen) {
        ContinueFlag = 0;
        return;
    }

    // The decoded payload is the main program's staged file: the earlier program keeps its name until the commit.
    JournalEntry& mainProgram = state.Journal.Files.front();
    const TransactionFolders folders = InstallFolders();
    const std::string payloadPath = StagedPath(folders, mainProgram);
    for (;;) {
        state.PayloadHandle = FileCreate(payloadPath);
        if (state.PayloadHandle > 0) break;
        const DWORD error = GetLastError();
        if (!IsRetryableFileError(error) || !AskToRetry(TargetPath(folders, mainProgram), error)) {
            state.PayloadHandle = 0;
            ContinueFlag = 0;
            return;
        }
    }
    mainProgram.Staged = true;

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
        FsDelete(archivePath.c_str());
    } else {
        // Without the archive there is nothing to install: the step stops and the run is rolled back.
        ContinueFlag = 0;
    }
    state.ArchiveHandle = 0;

    const FileHandle payload = state.PayloadHandle;
    state.PayloadHandle = 0;
    // A close that fails may have lost what was written: the payload is not the product's.
    if (!FileClose(payload) && ContinueFlag == 1) RaiseWriteError();
}

void SplitPayload() {
    InstallStateRecord& state = InstallState;
    JournalEntry& mainProgram = state.Journal.Files.front();
    RecordFile payload;
    OpenExisting(payload, StagedPath(InstallFolders(), mainProgram), FileAccess::ReadWrite, FileShare::Read);
    CheckIo();
    // A payload shorter than the catalogue says holds no whole product.
    const std::int32_t payloadSize = FileSize(payload);
    CheckIo();
    if (payloadSize != state.DecodedSize) throw EInOutError(100);

    std::uint8_t buffer[kSplitBlockSize];
    for (const CatalogueEntry& entry : state.Catalogue) {
        // A catalogue must never make the installer write outside the destination or the help folder, and a
        // negative offset names no stretch of the payload.
        if (!IsBareFileName(entry.Name) || entry.Offset < 0) continue;
        if (KeepsExistingFile(entry.Name) && NameTaken(PathJoin(state.DestinationDir, entry.Name))) continue;

        RecordFile out;
        JournalEntry* staged = CreateStaged(entry.Name, out);
        if (staged == nullptr) {
            ContinueFlag = 0;
            return;
        }
        staged->Staged = true;
        Seek(payload, entry.Offset);
        CheckIo();
        CopyStretch(
            entry.Size,
            [&](std::int32_t count) {
                std::uint32_t got = 0;
                ReadSome(payload, buffer, static_cast<std::uint32_t>(count), &got);
                CheckIo();
                return static_cast<std::int32_t>(got);
            },
            [&](std::int32_t count) {
                WriteExact(out, buffer, static_cast<std::uint32_t>(count));
                CheckIo();
            });
        FinishStaged(out, entry.Size > 0 ? entry.Size : 0);
    }

    // With no entry the whole payload is the main program.
    std::int32_t mainSize = payloadSize;
    if (!state.Catalogue.empty() && state.Catalogue.front().Offset >= 0 &&
        state.Catalogue.front().Offset < payloadSize) {
        mainSize = state.Catalogue.front().Offset;
        Seek(payload, mainSize);
        CheckIo();
        Truncate(payload);
        CheckIo();
    }
    FinishStaged(payload, mainSize);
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
        QuestionOwner = dialog;
        DecodePayload();
        if (StreamCutShort(InstallState.ReadsPastEnd))
            MessageBoxA(dialog, SetupConfig.ArchiveCutShortText.c_str(), SetupConfig.ProductName.c_str(), MB_OK);
        if (ContinueFlag == 1) SplitPayload();
        if (ContinueFlag == 1) CommitStagedFiles();
        ReleaseProgressMeter();
        EndDialog(dialog, ContinueFlag);
        return 1;
    });
}

void CommitStagedFiles() {
    InstallStateRecord& state = InstallState;
    if (!CommitInstallation(InstallFolders(), SetupConfig.MainProgramFile, state.Journal, AskToRetry)) {
        ContinueFlag = 0;
        return;
    }
    state.TransactionOpen = false;
    state.MainProgramWritten = true;
}
