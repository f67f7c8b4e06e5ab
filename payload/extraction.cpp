#include "payload/extraction.h"

#include "payload/extraction_rules.h"
#include "payload/file_placement.h"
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
#include "runtime/text_template.h"
#include "screens/progress_meter.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <cstdint>
#include <string>

namespace {

// The owner of the Retry/Cancel question: the progress dialog while it works.
HWND QuestionOwner = nullptr;

InstallTransaction& Transaction() { return InstallState.Transaction; }

// Why a file cannot be written or put in order, as the user reads it.
std::string ReasonText(unsigned long error) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE)
        return SetupConfig.InUseReason;
    if (error == kNameInTheWay) return SetupConfig.PlantedNameReason;
    return IoErrorText(static_cast<int>(error));
}

bool AskToRetry(const std::string& path, unsigned long error) {
    const std::string reason = ReasonText(error);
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
    InstallTransaction& transaction = Transaction();
    if (PlaceOf(name) == FilePlace::Help) {
        if (JournalEntry* help = transaction.Stageable(FilePlace::Help, name)) {
            CreateNew(out, transaction.StagedPath(*help), FileShare::Read, transaction.MadeIdentity(*help));
            if (IoOk()) return help;
            // Only a help folder that is missing or closed to this user sends the file to the destination;
            // any other failure would leave an earlier help file there that is not the product's.
            const DWORD error = GetLastError();
            if (!IsMissingFileError(error) && error != ERROR_ACCESS_DENIED) RaiseLastError();
        }
    }
    JournalEntry* local = transaction.Stageable(FilePlace::Destination, name);
    if (local == nullptr) return nullptr;
    const bool created = transaction.Retrying(transaction.TargetPath(*local), [&] {
        CreateNew(out, transaction.StagedPath(*local), FileShare::Read, transaction.MadeIdentity(*local));
        return IoOk();
    });
    return created ? local : nullptr;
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

void PrepareInstallation(const std::string& destination) {
    InstallStateRecord& state = InstallState;
    state.Transaction.Prepare({destination, HelpFolder(state.WindowsDir)}, SetupConfig.MainProgramFile,
                              PlanInstallJournal(state.Catalogue, SetupConfig.MainProgramFile,
                                                 SetupConfig.JoinedArchiveFile),
                              AskToRetry);
}

bool TellIfUnsettled(HWND owner, Recovery recovery) {
    if (recovery != Recovery::Failed && recovery != Recovery::Foreign) return false;
    const InstallTransaction& transaction = InstallState.Transaction;
    const std::string reason = recovery == Recovery::Foreign ? SetupConfig.ForeignJournalReason
                                                              : ReasonText(transaction.ObstacleError());
    const std::string text = FillIn(SetupConfig.UnsettledText, "%s", {transaction.Obstacle(), reason});
    MessageBoxA(owner, text.c_str(), SetupConfig.ProductName.c_str(), MB_OK | MB_ICONSTOP);
    return true;
}

bool BeginInstallation(HWND owner) {
    PrepareInstallation(InstallState.DestinationDir);
    QuestionOwner = owner;
    return !TellIfUnsettled(owner, InstallState.Transaction.Begin());
}

void RollBackInstallation() {
    InstallStateRecord& state = InstallState;
    // What this run still holds open must be closed before it can be moved or deleted.
    if (state.PayloadHandle > 0) FileClose(state.PayloadHandle);
    if (state.ArchiveHandle > 0) FileClose(state.ArchiveHandle);
    state.PayloadHandle = 0;
    state.ArchiveHandle = 0;
    if (!state.Transaction.RollBack()) throw Exception(state.Transaction.Leftovers());
}

void DecodePayload() {
    InstallStateRecord& state = InstallState;
    state.ArchiveHandle = 0;
    state.PayloadHandle = 0;
    InstallTransaction& transaction = state.Transaction;
    if (transaction.State() != TransactionState::Staging) {
        ContinueFlag = 0;
        return;
    }

    // The decoded payload is the main program's staged file: the earlier program keeps its name until the commit.
    JournalEntry& mainProgram = transaction.MainProgram();
    const std::string payloadPath = transaction.StagedPath(mainProgram);
    if (!transaction.Retrying(transaction.TargetPath(mainProgram), [&] {
            state.PayloadHandle = FileCreate(payloadPath, transaction.MadeIdentity(mainProgram));
            return state.PayloadHandle > 0;
        })) {
        state.PayloadHandle = 0;
        ContinueFlag = 0;
        return;
    }

    state.InputPos = 1;
    state.InputCount = 0;
    state.OutputPos = 1;
    state.ReadsPastEnd = 0;

    const std::string archivePath = PathJoin(state.DestinationDir, SetupConfig.JoinedArchiveFile);
    // Only the archive that the assembly made is decoded, whatever stands under its name now: a name that stands
    // for another file gets the question; any other failure ends the attempt (and the step, below).
    const bool opened = transaction.Retrying(archivePath, [&] {
        state.ArchiveHandle = FileOpen(archivePath, HandleMode::Read, HandleShare::None, &state.ArchiveIdentity);
        return state.ArchiveHandle > 0 || GetLastError() != kNameInTheWay;
    }) && state.ArchiveHandle > 0;
    if (opened) {
        LzhDecode(state.DecodedSize, state.DecoderInput, state.DecoderOutput, ContinueFlag);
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
    InstallTransaction& transaction = state.Transaction;
    JournalEntry& mainProgram = transaction.MainProgram();
    RecordFile payload;
    // Reopened only while its name still stands for the file that decoding made.
    if (!transaction.Retrying(transaction.StagedPath(mainProgram), [&] {
            payload.Handle = transaction.OpenStaged(mainProgram, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
            return payload.Handle != INVALID_HANDLE_VALUE;
        })) {
        ContinueFlag = 0;
        return;
    }
    // A payload shorter than the catalogue says holds no whole product.
    const std::int32_t payloadSize = FileSize(payload);
    CheckIo();
    if (payloadSize != state.DecodedSize) throw EInOutError(100);

    std::uint8_t buffer[kSplitBlockSize];
    for (const CatalogueEntry& entry : state.Catalogue) {
        // A catalogue must never make the installer write outside the destination or the help folder, and a
        // negative offset names no stretch of the payload.
        if (!IsBareFileName(entry.Name) || entry.Offset < 0) continue;
        if (KeptIfPresent(entry.Name) && NameTaken(PathJoin(state.DestinationDir, entry.Name))) continue;

        RecordFile out;
        JournalEntry* staged = CreateStaged(entry.Name, out);
        if (staged == nullptr) {
            ContinueFlag = 0;
            return;
        }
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
        const std::int32_t size = entry.Size > 0 ? entry.Size : 0;
        FinishStaged(out, size);
        state.Transaction.MarkStaged(*staged, size);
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
    state.Transaction.MarkStaged(mainProgram, mainSize);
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
        ExtractPayload(dialog);
        ReleaseProgressMeter();
        EndDialog(dialog, ContinueFlag);
        return 1;
    });
}

bool ExtractPayload(HWND owner) {
    QuestionOwner = owner;
    DecodePayload();
    if (StreamCutShort(InstallState.ReadsPastEnd))
        MessageBoxA(owner, SetupConfig.ArchiveCutShortText.c_str(), SetupConfig.ProductName.c_str(), MB_OK);
    if (ContinueFlag == 1) SplitPayload();
    if (ContinueFlag == 1) CommitStagedFiles();
    return ContinueFlag == 1;
}

void CommitStagedFiles() {
    InstallTransaction& transaction = InstallState.Transaction;
    // The commit renames the staged file that this run made: its identity is the installed program's.
    const FileIdentity mainProgram = *transaction.MadeIdentity(transaction.MainProgram());
    if (!transaction.Commit()) {
        ContinueFlag = 0;
        return;
    }
    InstallState.MainProgramWritten = true;
    InstallState.MainProgramIdentity = mainProgram;
}
