#include "payload/install_transaction.h"

#include "runtime/exception.h"
#include "runtime/file_system.h"
#include "runtime/path.h"
#include "runtime/record_file.h"

#include <windows.h>

#include <cstdint>

namespace {

// Each settling step is tried a few times: at once after a failure of its own, and after a pause when a
// scanner or an indexer holds the file for a moment.
constexpr int kAttempts = 3;
constexpr DWORD kPauseMilliseconds = 50;
// A journal lists at most a few hundred names.
constexpr std::int32_t kLongestJournal = 64 * 1024;

void PauseIfHeld(DWORD error) {
    if (IsRetryableFileError(error)) Sleep(kPauseMilliseconds);
}

std::string AsidePath(const TransactionFolders& folders, const JournalEntry& file) {
    return AsideName(TargetPath(folders, file));
}

std::string JournalDraftPath(const TransactionFolders& folders, std::string_view mainProgram) {
    return PathJoin(folders.Destination, JournalDraftName(mainProgram));
}

// Moves a file under another name, replacing what has that name. A read-only file (an earlier copy from a CD,
// say) is product's all the same: where the system refuses to move it as it is, it moves without the attribute
// and takes it along, so that putting it back later restores it exactly.
bool Move(const char* from, const char* to) {
    if (FsMove(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = GetLastError();
    const DWORD attributes = FsAttributes(from);
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0 || !FsSetAttributes(from, attributes & ~FILE_ATTRIBUTE_READONLY)) {
        SetLastError(error);
        return false;
    }
    const bool moved = FsMove(from, to, MOVEFILE_REPLACE_EXISTING);
    const DWORD moveError = GetLastError();
    FsSetAttributes(moved ? to : from, attributes);
    SetLastError(moveError);
    return moved;
}

// Moves `from` onto `to`, replacing it. True when it moved, or when there was nothing to move.
bool MoveInPlace(const std::string& from, const std::string& to) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (Move(from.c_str(), to.c_str())) return true;
        const DWORD error = GetLastError();
        if (IsMissingFileError(error)) return true;
        PauseIfHeld(error);
    }
    return false;
}

// True when the file is gone, or was never there. A read-only file (an earlier copy from a CD, say) is made
// writable first.
bool Remove(const std::string& path) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (FsDelete(path.c_str())) return true;
        const DWORD error = GetLastError();
        if (IsMissingFileError(error)) return true;
        if (error == ERROR_ACCESS_DENIED) FsSetAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        PauseIfHeld(error);
    }
    return false;
}

} // namespace

std::string TargetPath(const TransactionFolders& folders, const JournalEntry& file) {
    return PathJoin(file.Place == JournalPlace::Help ? folders.Help : folders.Destination, file.Name);
}

std::string StagedPath(const TransactionFolders& folders, const JournalEntry& file) {
    return StagedName(TargetPath(folders, file));
}

std::string JournalPath(const TransactionFolders& folders, std::string_view mainProgram) {
    return PathJoin(folders.Destination, JournalName(mainProgram));
}

bool IsMissingFileError(unsigned long error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsRetryableFileError(unsigned long error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_WRITE_PROTECT || error == ERROR_USER_MAPPED_FILE;
}

void WriteJournal(const TransactionFolders& folders, std::string_view mainProgram, const InstallJournal& journal) {
    const std::string draft = JournalDraftPath(folders, mainProgram);
    const std::string text = SerialiseJournal(journal);
    HANDLE file = FsOpen(draft.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) RaiseLastError();
    DWORD written = 0;
    bool done = FsWrite(file, text.data(), static_cast<DWORD>(text.size()), &written);
    if (done && written != text.size()) {
        SetLastError(ERROR_DISK_FULL);
        done = false;
    }
    done = done && FsFlush(file);
    DWORD error = GetLastError();
    if (!FsClose(file) && done) {
        error = GetLastError();
        done = false;
    }
    if (done && !FsMove(draft.c_str(), JournalPath(folders, mainProgram).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        done = false;
    }
    if (done) return;
    Remove(draft);
    throw EInOutError(WriteFailureStatus(error));
}

void RemoveLeftoverSetAsides(const TransactionFolders& folders, const InstallJournal& journal) {
    for (const JournalEntry& file : journal.Files)
        if (!Remove(AsidePath(folders, file))) RaiseLastError();
}

bool CommitInstallation(const TransactionFolders& folders, std::string_view mainProgram, InstallJournal& journal,
                        RetryQuestion ask) {
    for (const JournalEntry& file : journal.Files) {
        if (!file.Staged) continue;
        const std::string target = TargetPath(folders, file);
        while (!Move(target.c_str(), AsidePath(folders, file).c_str())) {
            const DWORD error = GetLastError();
            if (IsMissingFileError(error)) break; // nothing earlier to keep
            if (!IsRetryableFileError(error)) RaiseLastError();
            if (!ask(target, error)) return false;
        }
    }
    // From the moment this journal is in place, settling finishes the run instead of undoing it.
    InstallJournal committing = journal;
    committing.State = JournalState::Committing;
    WriteJournal(folders, mainProgram, committing);
    journal.State = JournalState::Committing;
    if (!SettleInstallation(folders, mainProgram, journal)) RaiseLastError();
    return true;
}

bool SettleInstallation(const TransactionFolders& folders, std::string_view mainProgram,
                        const InstallJournal& journal) {
    bool settled = true;
    DWORD firstError = 0;
    const auto note = [&](bool done) {
        if (!done && settled) firstError = GetLastError();
        settled = settled && done;
    };
    for (const JournalEntry& file : journal.Files) {
        const std::string target = TargetPath(folders, file);
        if (journal.State == JournalState::Committing) {
            note(MoveInPlace(StagedPath(folders, file), target));
        } else {
            note(Remove(StagedPath(folders, file)));
            note(MoveInPlace(AsidePath(folders, file), target));
        }
    }
    if (journal.State == JournalState::Committing) {
        for (const JournalEntry& file : journal.Files) {
            // An earlier program that still runs cannot go yet: Windows removes it when it next starts, and
            // failing that the next installation replaces it and the uninstaller removes it.
            const std::string aside = AsidePath(folders, file);
            if (!Remove(aside)) FsMove(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        }
    }
    note(Remove(PathJoin(folders.Destination, journal.Archive)));
    if (!settled) {
        SetLastError(firstError);
        return false;
    }
    Remove(JournalDraftPath(folders, mainProgram));
    note(Remove(JournalPath(folders, mainProgram)));
    return settled;
}

Recovery RecoverInstallation(const TransactionFolders& folders, std::string_view mainProgram) {
    IoResult();
    RecordFile file;
    OpenExisting(file, JournalPath(folders, mainProgram), FileAccess::Read, FileShare::Read);
    if (const int status = IoResult(); status != 0) {
        if (!IsMissingFileError(static_cast<DWORD>(status))) return Recovery::Failed;
        // A draft alone is a journal that was being written before anything else was.
        return Remove(JournalDraftPath(folders, mainProgram)) ? Recovery::NothingToDo
                                                                                    : Recovery::Failed;
    }
    const std::int32_t size = FileSize(file);
    if (IoResult() != 0) return Recovery::Failed;
    if (size > kLongestJournal) return Recovery::NothingToDo;
    std::string text(static_cast<std::size_t>(size), '\0');
    ReadExact(file, text.data(), static_cast<std::uint32_t>(size));
    if (IoResult() != 0) return Recovery::Failed;
    Close(file);
    const std::optional<InstallJournal> journal = ParseJournal(text);
    if (!journal) return Recovery::NothingToDo;
    return SettleInstallation(folders, mainProgram, *journal) ? Recovery::Settled : Recovery::Failed;
}
