#include "payload/install_transaction.h"

#include "payload/extraction_rules.h"
#include "runtime/exception.h"
#include "runtime/file_system.h"
#include "runtime/path.h"
#include "runtime/record_file.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace {

// Each settling step is tried a few times: at once after a failure of its own, and after a pause when a
// scanner or an indexer holds the file for a moment.
constexpr int kAttempts = 3;
constexpr DWORD kPauseMilliseconds = 50;
// A journal lists at most a few hundred names.
constexpr std::int32_t kLongestJournal = 64 * 1024;
// Where a run records, for the whole machine, which folder holds its journal until it has ended: a run killed in
// one folder is settled by the next one whatever folder that one installs into. Only administrators write there.
constexpr char kOpenRunsKey[] = "Software\\HerdSetup\\Open runs";

void PauseIfHeld(DWORD error) {
    if (IsRetryableFileError(error)) Sleep(kPauseMilliseconds);
}

// Whether a name is taken. A name that cannot be queried is not guessed at: settling acts on what it knows, so the
// failure raises, and the journal stays for the next attempt.
bool Exists(const std::string& path) {
    DWORD error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (FsAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        error = GetLastError();
        if (IsMissingFileError(error)) return false;
        PauseIfHeld(error);
    }
    throw EInOutError(static_cast<int>(error), path);
}

// Whether both names are one file, as a set-aside made by a second name is of its target; raises like Exists.
bool SameFile(const std::string& a, const std::string& b) {
    DWORD error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (FsSameFile(a.c_str(), b.c_str())) return true;
        error = GetLastError();
        if (error == 0) return false;
        PauseIfHeld(error);
    }
    throw EInOutError(static_cast<int>(error), a);
}

// Moves a file under another name, replacing what has that name. A read-only file (an earlier copy from a CD,
// say) is the product's all the same: where the system refuses to move it, or to replace it, as it is, the
// attribute goes first; a moved file takes its own along, so that putting it back later restores it exactly.
bool Move(const std::string& from, const std::string& to) {
    if (FsMove(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = GetLastError();
    const DWORD attributes = FsAttributes(from.c_str());
    const DWORD replaced = FsAttributes(to.c_str());
    const bool fromReadOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    const bool toReadOnly = replaced != INVALID_FILE_ATTRIBUTES && (replaced & FILE_ATTRIBUTE_READONLY);
    if (error != ERROR_ACCESS_DENIED || (!fromReadOnly && !toReadOnly) ||
        (fromReadOnly && !FsSetAttributes(from.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) ||
        (toReadOnly && !FsSetAttributes(to.c_str(), replaced & ~FILE_ATTRIBUTE_READONLY))) {
        SetLastError(error);
        return false;
    }
    const bool moved = FsMove(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
    const DWORD moveError = GetLastError();
    if (fromReadOnly) FsSetAttributes((moved ? to : from).c_str(), attributes);
    SetLastError(moveError);
    return moved;
}

bool MovePatiently(const std::string& from, const std::string& to) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (Move(from, to)) return true;
        PauseIfHeld(GetLastError());
    }
    return false;
}

// True when the file is gone, or was never there. A read-only file is made writable first; a file that a
// program holds is waited for, up to `patience`.
bool Remove(const std::string& path, DWORD patience = kAttempts * kPauseMilliseconds) {
    DWORD waited = 0;
    for (int attempt = 0;; ++attempt) {
        if (FsDelete(path.c_str())) return true;
        const DWORD error = GetLastError();
        if (IsMissingFileError(error)) return true;
        const bool held = IsRetryableFileError(error);
        if (held ? waited >= patience : attempt + 1 >= kAttempts) return false;
        if (error == ERROR_ACCESS_DENIED) FsSetAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (held) {
            Sleep(kPauseMilliseconds);
            waited += kPauseMilliseconds;
        }
        SetLastError(error);
    }
}

bool KeptIfPresent(const JournalEntry& file) {
    return file.Place == JournalPlace::Destination && KeepsExistingFile(file.Name);
}

// The journal's text, or nothing when there is no such file or it cannot be a journal; `error` gets the reason
// when the file is there but cannot be read.
std::optional<std::string> ReadJournalText(const std::string& path, DWORD* error) {
    *error = 0;
    IoResult();
    RecordFile file;
    OpenExisting(file, path, FileAccess::Read, FileShare::Read);
    if (const int status = IoResult(); status != 0) {
        if (!IsMissingFileError(static_cast<DWORD>(status))) *error = static_cast<DWORD>(status);
        return std::nullopt;
    }
    const std::int32_t size = FileSize(file);
    std::string text;
    if (IoResult() == 0 && size <= kLongestJournal) {
        text.resize(static_cast<std::size_t>(size));
        ReadExact(file, text.data(), static_cast<std::uint32_t>(size));
        if (IoResult() != 0) text.clear();
    }
    Close(file);
    IoResult();
    return text;
}

HKEY OpenRunsKey(REGSAM access) {
    HKEY key = nullptr;
    const LONG status = access == KEY_READ
                            ? RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOpenRunsKey, 0, KEY_READ, &key)
                            : RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOpenRunsKey, 0, nullptr, 0, access, nullptr,
                                              &key, nullptr);
    return status == ERROR_SUCCESS ? key : nullptr;
}

} // namespace

bool IsMissingFileError(unsigned long error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool IsRetryableFileError(unsigned long error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_WRITE_PROTECT || error == ERROR_USER_MAPPED_FILE;
}

bool ClaimRun(std::string_view mainProgram, unsigned long waitMilliseconds) {
    // Global: a run in another session of the machine counts too. The handle stays open to the end of the process.
    const std::string name = "Global\\HerdSetup." + ResolvedFileName(mainProgram);
    const HANDLE claim = CreateMutexA(nullptr, FALSE, name.c_str());
    if (claim == nullptr) return false;
    const DWORD result = WaitForSingleObject(claim, waitMilliseconds);
    // An abandoned claim is a killed run's: its journal is for this run to settle.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return true;
    CloseHandle(claim);
    return false;
}

void InstallTransaction::Prepare(TransactionFolders folders, std::string mainProgram, InstallJournal plan,
                                 RetryQuestion ask) {
    Folders_ = std::move(folders);
    MainProgramFile_ = std::move(mainProgram);
    Plan_ = std::move(plan);
    Ask_ = ask;
    Journal_ = Plan_;
    State_ = TransactionState::Idle;
}

std::string InstallTransaction::TargetPath(const JournalEntry& file) const {
    return PathJoin(file.Place == JournalPlace::Help ? Folders_.Help : Folders_.Destination, file.Name);
}
std::string InstallTransaction::StagedPath(const JournalEntry& file) const { return StagedName(TargetPath(file)); }
std::string InstallTransaction::AsidePath(const JournalEntry& file) const { return AsideName(TargetPath(file)); }
std::string InstallTransaction::JournalPath() const {
    return PathJoin(Folders_.Destination, JournalName(MainProgramFile_));
}

void InstallTransaction::RaiseFor(unsigned long error, const std::string& path) {
    throw EInOutError(static_cast<int>(error), path);
}

bool InstallTransaction::Note(bool done, const std::string& path) {
    if (!done) {
        const DWORD error = GetLastError();
        if (Obstacle_.empty()) {
            Obstacle_ = path;
            ObstacleError_ = error;
        }
        Left_.push_back(path + ": " + IoErrorText(static_cast<int>(error)));
    }
    return done;
}

std::string InstallTransaction::Leftovers() const {
    std::string text = "These files could not be put in order (an earlier version keeps the name ending in "
                       "\".~old\", a new one the name ending in \".~new\"); the next run of the setup program or "
                       "of the uninstaller tries again:";
    for (const std::string& line : Left_) text += "\r\n" + line;
    return text;
}

// ---- the journal ----

void InstallTransaction::WriteJournalFile(const InstallJournal& journal) {
    ReleaseJournal();
    const std::string draft = PathJoin(Folders_.Destination, JournalDraftName(MainProgramFile_));
    const std::string text = SerialiseJournal(journal);
    HANDLE file = FsOpen(draft.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) RaiseFor(GetLastError(), draft);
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
    if (done && !FsMove(draft.c_str(), JournalPath().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        done = false;
    }
    if (!done) {
        Remove(draft);
        throw EInOutError(WriteFailureStatus(error), JournalPath());
    }
    HoldJournal();
}

// The journal stays open, shared for reading only, while the run lives: nobody can change or delete it under
// the run, and a run that starts meanwhile cannot take it for a killed run's (its claim stops it first anyway).
void InstallTransaction::HoldJournal() {
    HeldJournal_ = FsOpen(JournalPath().c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

void InstallTransaction::ReleaseJournal() {
    if (HeldJournal_ != INVALID_HANDLE_VALUE) FsClose(HeldJournal_);
    HeldJournal_ = INVALID_HANDLE_VALUE;
}

void InstallTransaction::ReleaseStaged() {
    for (const HANDLE file : Staged_)
        if (file != INVALID_HANDLE_VALUE) FsClose(file);
    Staged_.clear();
}

// The run is over: its journal, and the machine's record of it, go.
void InstallTransaction::End() {
    ReleaseJournal();
    Remove(PathJoin(Folders_.Destination, JournalDraftName(MainProgramFile_)));
    if (Note(Remove(JournalPath()), JournalPath())) RecordOpenRun(false);
    State_ = TransactionState::Idle;
}

void InstallTransaction::RecordOpenRun(bool open) {
    const HKEY key = OpenRunsKey(KEY_SET_VALUE);
    if (key == nullptr) return;
    if (open) {
        RegSetValueExA(key, MainProgramFile_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Folders_.Destination.c_str()),
                       static_cast<DWORD>(Folders_.Destination.size() + 1));
    } else {
        RegDeleteValueA(key, MainProgramFile_.c_str());
    }
    RegCloseKey(key);
}

void InstallTransaction::Abandon() noexcept {
    ReleaseStaged();
    ReleaseJournal();
    State_ = TransactionState::Idle;
}

// ---- settling ----

// Undoes one file: its staged copy goes and its earlier bytes stand under its name. Before the commit point the
// target has never been replaced, so a set-aside that is not a second name of it is not this run's: it is kept,
// and named.
bool InstallTransaction::Undo(const JournalEntry& file, bool pastCommitPoint) {
    const std::string staged = StagedPath(file);
    const std::string aside = AsidePath(file);
    const std::string target = TargetPath(file);
    bool done = Note(Remove(staged), staged);
    if (KeptIfPresent(file) || !Exists(aside)) return done;
    if (!Exists(target)) return Note(MovePatiently(aside, target), target) && done;
    if (SameFile(target, aside)) return Note(Remove(aside), aside) && done;
    if (pastCommitPoint) return Note(MovePatiently(aside, target), target) && done;
    SetLastError(ERROR_ALREADY_EXISTS);
    return Note(false, aside);
}

// A staged file is lost when it is gone and its earlier bytes still stand under its name (or nothing does).
bool InstallTransaction::IsLost(const JournalEntry& file) const {
    if (Exists(StagedPath(file))) return false;
    const std::string target = TargetPath(file);
    if (!Exists(target)) return true;
    const std::string aside = AsidePath(file);
    return !KeptIfPresent(file) && Exists(aside) && SameFile(target, aside);
}

// The staged file takes its target's name. Where the target cannot be replaced in place (a program that runs
// from it can be renamed but not replaced; a volume without second names has no set-aside yet), the target
// first moves to its set-aside name.
bool InstallTransaction::ReplaceTarget(const JournalEntry& file, HANDLE staged) {
    const std::string from = StagedPath(file);
    const std::string target = TargetPath(file);
    // A data file is never replaced: where one stands (the user's, or one that appeared meanwhile) it stays, and
    // the product's copy goes when the run is settled.
    const bool replace = !KeptIfPresent(file);
    const auto rename = [&] {
        return staged != INVALID_HANDLE_VALUE
                   ? FsRenameOpen(staged, from.c_str(), target.c_str(), replace)
                   : FsMove(from.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0);
    };
    const DWORD attributes = replace ? FsAttributes(target.c_str()) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        FsSetAttributes(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (rename()) return true;
        const DWORD error = GetLastError();
        if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return true;
        PauseIfHeld(error);
    }
    if (!replace || !Exists(target)) return Note(false, target);
    const std::string aside = AsidePath(file);
    if (Exists(aside) && SameFile(target, aside) && !Remove(aside)) return Note(false, aside);
    if (!Note(MovePatiently(target, aside), target)) return false;
    return Note(rename(), target);
}

bool InstallTransaction::Finish(const JournalEntry& file) {
    const std::string staged = StagedPath(file);
    if (!Exists(staged)) return true;
    if (KeptIfPresent(file) && Exists(TargetPath(file))) return Note(Remove(staged), staged);
    if (!ReplaceTarget(file, INVALID_HANDLE_VALUE)) return false;
    return Note(Remove(staged), staged);
}

// Every set-aside goes once its file's new bytes are in place. One that cannot go yet (its program still runs)
// takes a name that no run uses before it is left to the next restart, so that it can never be taken for a later
// run's set-aside.
void InstallTransaction::DropSetAsides() {
    for (const JournalEntry& file : Journal_.Files) {
        const std::string aside = AsidePath(file);
        if (!Exists(aside) || Remove(aside)) continue;
        const std::string doomed = DoomedName(aside, GetTickCount() ^ GetCurrentProcessId());
        if (FsMove(aside.c_str(), doomed.c_str(), 0)) FsMove(doomed.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
}

bool InstallTransaction::Settle() {
    try {
        return SettleFiles();
    } catch (const EInOutError& error) {
        SetLastError(static_cast<DWORD>(error.ErrorCode()));
        return Note(false, error.Path());
    }
}

bool InstallTransaction::SettleFiles(bool committed) {
    ReleaseStaged();
    bool settled = true;
    if (State_ == TransactionState::Committing) {
        bool lost = false;
        for (const JournalEntry& file : Journal_.Files) lost = lost || (!committed && IsLost(file));
        if (!lost) {
            for (const JournalEntry& file : Journal_.Files) settled = Finish(file) && settled;
            if (settled) DropSetAsides();
        } else {
            for (const JournalEntry& file : Journal_.Files) settled = Undo(file, true) && settled;
        }
    } else if (State_ == TransactionState::Removing) {
        for (const JournalEntry& file : Journal_.Files) {
            if (KeptIfPresent(file)) continue;
            for (const std::string& path : {StagedPath(file), AsidePath(file), TargetPath(file)})
                settled = Note(Remove(path), path) && settled;
        }
    } else {
        for (const JournalEntry& file : Journal_.Files) settled = Undo(file, false) && settled;
    }
    const std::string archive = PathJoin(Folders_.Destination, Journal_.Archive);
    settled = Note(Remove(archive), archive) && settled;
    if (settled) End();
    return settled;
}

Recovery InstallTransaction::Recover(bool finishRemoval) {
    Obstacle_.clear();
    ObstacleError_ = 0;
    Left_.clear();
    const std::string draft = PathJoin(Folders_.Destination, JournalDraftName(MainProgramFile_));
    DWORD error = 0;
    std::optional<std::string> text = ReadJournalText(JournalPath(), &error);
    if (error != 0) {
        SetLastError(error);
        Note(false, JournalPath());
        return Recovery::Failed;
    }
    std::optional<InstallJournal> journal = text ? ParseJournal(*text) : std::nullopt;
    // A journal replaced by a rename that a power loss cut short (FAT has no replacing rename) leaves its
    // successor whole in the draft: that is the run's last word.
    if (!journal) {
        const std::optional<std::string> drafted = ReadJournalText(draft, &error);
        if (drafted) journal = ParseJournal(*drafted);
    }
    if (!journal && !text) return Note(Remove(draft), draft) ? Recovery::NothingToDo : Recovery::Failed;
    if (!journal) {
        // Damaged or oversized: nothing in it can be trusted, so it is not read; the product's own names are
        // settled toward the earlier files.
        Journal_ = Plan_;
        if (!RemoveLeftovers()) return Recovery::Failed;
        End();
        return Obstacle_.empty() ? Recovery::Settled : Recovery::Failed;
    }
    if (!JournalKeepsToPlan(*journal, Plan_)) {
        Obstacle_ = JournalPath();
        return Recovery::Foreign;
    }
    if (journal->State == JournalState::Removing && !finishRemoval) return Recovery::NothingToDo;
    Journal_ = std::move(*journal);
    State_ = Journal_.State == JournalState::Staging      ? TransactionState::Staging
             : Journal_.State == JournalState::Committing ? TransactionState::Committing
                                                          : TransactionState::Removing;
    const bool settled = Settle();
    Journal_ = Plan_;
    State_ = TransactionState::Idle;
    return settled ? Recovery::Settled : Recovery::Failed;
}

Recovery InstallTransaction::RecoverRecordedRun() {
    char folder[MAX_PATH] = {};
    DWORD size = sizeof folder - 1;
    DWORD type = 0;
    const HKEY key = OpenRunsKey(KEY_READ);
    if (key == nullptr) return Recovery::NothingToDo;
    const LONG status =
        RegQueryValueExA(key, MainProgramFile_.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ || folder[0] == '\0') return Recovery::NothingToDo;
    const std::string destination = Folders_.Destination;
    Folders_.Destination = folder;
    Recovery result = Recover();
    // Nothing was there to settle: the record is stale, and goes with this run's own.
    if (result == Recovery::NothingToDo) End();
    Folders_.Destination = destination;
    return result;
}

// What an earlier run left beside the product's files, with no journal to say more: a staged file is never an
// earlier installation and goes; a set-aside comes back where its target is missing and goes where it is a second
// name of its target; any other set-aside is kept, and named, since it may hold the only copy of an earlier file.
bool InstallTransaction::RemoveLeftovers() {
    try {
        bool clean = true;
        for (const JournalEntry& file : Plan_.Files) clean = Undo(file, false) && clean;
        return clean;
    } catch (const EInOutError& error) {
        SetLastError(static_cast<DWORD>(error.ErrorCode()));
        return Note(false, error.Path());
    }
}

Recovery InstallTransaction::Begin() {
    const Recovery recovered = Recover();
    if (recovered == Recovery::Failed || recovered == Recovery::Foreign) return recovered;
    if (!RemoveLeftovers()) return Recovery::Failed;
    // Recorded before the journal exists and cleared with it: a record without a journal is harmless.
    RecordOpenRun(true);
    Journal_ = Plan_;
    Journal_.State = JournalState::Staging;
    try {
        WriteJournalFile(Journal_);
    } catch (...) {
        RecordOpenRun(false);
        throw;
    }
    State_ = TransactionState::Staging;
    return recovered;
}

JournalEntry* InstallTransaction::Stageable(JournalPlace place, std::string_view name) {
    return FindJournalEntry(Journal_, place, name);
}

void InstallTransaction::MarkStaged(JournalEntry& file, std::int32_t size) {
    file.Staged = true;
    file.Size = size;
}

bool InstallTransaction::Commit() {
    // Every staged file is opened, checked whole and held without write or delete sharing until it has its name:
    // nothing is committed that is not there.
    InstallJournal committing;
    committing.State = JournalState::Committing;
    committing.Archive = Journal_.Archive;
    for (const JournalEntry& file : Journal_.Files) {
        if (!file.Staged) continue;
        const std::string staged = StagedPath(file);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (!Retrying(staged, [&] {
                held = FsOpen(staged.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, OPEN_EXISTING);
                return held != INVALID_HANDLE_VALUE;
            })) {
            ReleaseStaged();
            return false;
        }
        Staged_.push_back(held);
        const DWORD size = FsSize(held);
        if (size == INVALID_FILE_SIZE) RaiseFor(GetLastError(), staged);
        if (size != static_cast<DWORD>(file.Size)) RaiseFor(100, staged);
        committing.Files.push_back(file);
    }
    // Each earlier target must be free to be replaced (a program that holds it without delete sharing would
    // stop the rename past the commit point), and gets its set-aside: a second name of the same file.
    for (const JournalEntry& file : committing.Files) {
        const std::string target = TargetPath(file);
        if (KeptIfPresent(file) || !Exists(target)) continue;
        if (!Retrying(target, [&] {
                const HANDLE probe = FsOpen(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            OPEN_EXISTING);
                if (probe == INVALID_HANDLE_VALUE) return false;
                FsClose(probe);
                return true;
            })) {
            ReleaseStaged();
            return false;
        }
        // Without second names (FAT) the set-aside is made by a rename just before the replacement.
        FsLink(target.c_str(), AsidePath(file).c_str());
    }
    // From the moment this journal is in place, settling finishes the run instead of undoing it.
    WriteJournalFile(committing);
    Journal_.State = JournalState::Committing;
    std::vector<JournalEntry> planned = std::move(Journal_.Files);
    Journal_.Files = committing.Files;
    State_ = TransactionState::Committing;

    bool settled = true;
    for (std::size_t i = 0; i < Journal_.Files.size(); ++i) settled = ReplaceTarget(Journal_.Files[i], Staged_[i]) && settled;
    ReleaseStaged();
    // Every staged file was held from its check to its rename: nothing of this run can be lost.
    if (!settled || !SettleFiles(true)) RaiseFor(ObstacleError_, Obstacle_);
    Journal_.Files = std::move(planned);
    return true;
}

bool InstallTransaction::RollBack() noexcept {
    ReleaseStaged();
    if (State_ == TransactionState::Idle) return true;
    try {
        return Settle();
    } catch (...) {
        // Out of memory while the run is ending: the journal stays for the next run to settle.
        return false;
    }
}

// ---- the uninstaller's removal ----

void InstallTransaction::BeginRemoval() {
    Journal_ = Plan_;
    Journal_.State = JournalState::Removing;
    RecordOpenRun(true);
    WriteJournalFile(Journal_);
    State_ = TransactionState::Removing;
}

bool InstallTransaction::RemoveFile(const std::string& path, unsigned long patienceMilliseconds) {
    bool removed = true;
    for (const std::string& name : {StagedName(path), AsideName(path), path})
        removed = Note(Remove(name, patienceMilliseconds), name) && removed;
    return removed;
}

void InstallTransaction::EndRemoval() { End(); }
