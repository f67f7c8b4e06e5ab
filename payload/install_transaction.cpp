#include "payload/install_transaction.h"

#include "payload/extraction_rules.h"
#include "runtime/exception.h"
#include "runtime/file_system.h"
#include "runtime/path.h"
#include "runtime/record_file.h" // WriteFailureStatus

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

// The paths are built into fixed buffers, not strings: this code runs from the first disk, where every kilobyte
// counts, and a string's allocation and clean-up at each of its many names would cost more than the logic.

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

[[noreturn]] void Raise(DWORD error, const char* path) { throw EInOutError(static_cast<int>(error), path); }

// Whether a name is taken. A name that cannot be queried is not guessed at: settling acts on what it knows, so the
// failure raises, and the journal stays for the next attempt.
bool Exists(const char* path) {
    DWORD error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (FsAttributes(path) != INVALID_FILE_ATTRIBUTES) return true;
        error = GetLastError();
        if (IsMissingFileError(error)) return false;
        PauseIfHeld(error);
    }
    Raise(error, path);
}

// Whether both names are one file, as a set-aside made by a second name is of its target; raises like Exists.
bool SameFile(const char* a, const char* b) {
    DWORD error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bool same = false;
        if (FsSameFile(a, b, &same)) return same;
        error = GetLastError();
        PauseIfHeld(error);
    }
    Raise(error, a);
}

// A set-aside that is a link, or a file with a name elsewhere than its target's, is not one that a run made: a run's
// is a second name of its target, or after the commit the earlier file's only name. Its name goes; what it stands
// for is never moved into the product, nor changed. Raises like Exists.
bool PlainName(const char* path) {
    FileFacts facts;
    if (!FsFactsOf(path, &facts)) Raise(GetLastError(), path);
    return IsPlainFile(facts);
}

bool LinkedElsewhere(const char* aside, const char* target) {
    return !PlainName(aside) && (!Exists(target) || !SameFile(target, aside));
}

bool ReadOnly(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Moves a file under another name, replacing what has that name. A read-only file (an earlier copy from a CD,
// say) is the product's all the same: where the system refuses to move it, or to replace it, as it is, the
// attribute goes first; a moved file takes its own along, so that putting it back later restores it exactly.
bool Move(const char* from, const char* to) {
    if (FsMove(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = GetLastError();
    const DWORD attributes = FsAttributes(from);
    const DWORD replaced = FsAttributes(to);
    if (error != ERROR_ACCESS_DENIED || (!ReadOnly(attributes) && !ReadOnly(replaced)) ||
        (ReadOnly(attributes) && !FsSetAttributes(from, attributes & ~FILE_ATTRIBUTE_READONLY)) ||
        (ReadOnly(replaced) && !FsSetAttributes(to, replaced & ~FILE_ATTRIBUTE_READONLY))) {
        SetLastError(error);
        return false;
    }
    const bool moved = FsMove(from, to, MOVEFILE_REPLACE_EXISTING);
    const DWORD moveError = GetLastError();
    if (ReadOnly(attributes)) FsSetAttributes(moved ? to : from, attributes);
    SetLastError(moveError);
    return moved;
}

bool MovePatiently(const char* from, const char* to) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (Move(from, to)) return true;
        PauseIfHeld(GetLastError());
    }
    return false;
}

// True when the file is gone, or was never there (the name goes, never what it stands for: FsDelete). A file that
// a program holds is waited for, up to `patience`.
bool Remove(const char* path, DWORD patience = kAttempts * kPauseMilliseconds) {
    DWORD waited = 0;
    for (int attempt = 0;; ++attempt) {
        if (FsDelete(path)) return true;
        const DWORD error = GetLastError();
        if (IsMissingFileError(error)) return true;
        const bool held = IsRetryableFileError(error);
        if (held ? waited >= patience : attempt + 1 >= kAttempts) return false;
        if (held) {
            Sleep(kPauseMilliseconds);
            waited += kPauseMilliseconds;
        }
        SetLastError(error);
    }
}

// Only a destination file is kept: the help folder holds no data of the user's.
bool KeptEntry(const JournalEntry& file) {
    return file.Place == FilePlace::Destination && KeptIfPresent(file.Name);
}

// The journal's text, or nothing when there is no such file; `error` gets the reason when the file is there but
// cannot be opened. A journal too long to be one, or one that cannot be read whole, reads as empty.
std::optional<std::string> ReadJournalText(const char* path, DWORD* error) {
    *error = 0;
    const HANDLE file = FsOpen(path, GENERIC_READ, FILE_SHARE_READ);
    if (file == INVALID_HANDLE_VALUE) {
        if (!IsMissingFileError(GetLastError())) *error = GetLastError();
        return std::nullopt;
    }
    const LONG size = FsSize(file);
    std::string text;
    if (size >= 0 && size <= kLongestJournal) {
        const auto length = static_cast<DWORD>(size);
        text.resize(length);
        DWORD read = 0;
        if (!FsRead(file, text.data(), length, &read) || read != length) text.clear();
    }
    FsClose(file);
    return text;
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
    Made_.assign(Journal_.Files.size(), FileIdentity{});
    State_ = TransactionState::Idle;
}

const char* InstallTransaction::PathOf(const JournalEntry& file, Suffix suffix, PathText& out) const {
    return Compose(file.Place == FilePlace::Help ? Folders_.Help : Folders_.Destination, file.Name, suffix, out);
}

const char* InstallTransaction::Compose(const std::string& folder, const std::string& name, Suffix suffix,
                                        PathText& out) {
    static constexpr const char* kSuffixes[] = {"", ".~new", ".~old", ".~jn", ".~jd"};
    // Without a name, the folder is the whole path.
    const std::string path = name.empty() ? folder : PathJoin(folder, name);
    const char* tail = kSuffixes[static_cast<int>(suffix)];
    const std::size_t tailLength = std::strlen(tail);
    // A destination is refused before it gets here when its longest name would not fit; cut, a name names nothing.
    const std::size_t length = std::min(path.size(), sizeof out.Text - 1 - tailLength);
    std::memcpy(out.Text, path.data(), length);
    std::memcpy(out.Text + length, tail, tailLength + 1);
    return out.Text;
}

std::string InstallTransaction::TargetPath(const JournalEntry& file) const {
    PathText path;
    return PathOf(file, Suffix::None, path);
}
std::string InstallTransaction::StagedPath(const JournalEntry& file) const {
    PathText path;
    return PathOf(file, Suffix::Staged, path);
}
std::string InstallTransaction::JournalPath() const {
    PathText path;
    return Compose(Folders_.Destination, MainProgramFile_, Suffix::Journal, path);
}

void InstallTransaction::RaiseFor(unsigned long error, const std::string& path) { Raise(error, path.c_str()); }

bool InstallTransaction::Note(bool done, const char* path) {
    if (done) return true;
    const DWORD error = GetLastError();
    if (Obstacle_.empty()) {
        Obstacle_ = path;
        ObstacleError_ = error;
    }
    ((Left_ += "\r\n") += path) += ": " + IoErrorText(static_cast<int>(error));
    return false;
}

bool InstallTransaction::NoteRaised(const EInOutError& error) {
    SetLastError(static_cast<DWORD>(error.ErrorCode()));
    return Note(false, error.Path().c_str());
}

std::string InstallTransaction::Leftovers() const {
    return "These files could not be put in order (an earlier version keeps the name ending in \".~old\", a new "
           "one the name ending in \".~new\"); the next run of the setup program or of the uninstaller tries "
           "again:" +
           Left_;
}

// ---- the journal ----

void InstallTransaction::WriteJournalFile() {
    ReleaseJournal();
    PathText draft, journal;
    Compose(Folders_.Destination, MainProgramFile_, Suffix::Draft, draft);
    Compose(Folders_.Destination, MainProgramFile_, Suffix::Journal, journal);
    const std::string text = SerialiseJournal(Journal_);
    // The draft is made new and takes the journal's name through its own handle: whatever someone put under
    // either name, the journal is the file this run wrote.
    FileIdentity made;
    HANDLE file = FsCreateNew(draft.Text, GENERIC_WRITE | DELETE, 0, &made);
    if (file == INVALID_HANDLE_VALUE) Raise(GetLastError(), draft.Text);
    DWORD written = 0;
    bool done = FsWrite(file, text.data(), static_cast<DWORD>(text.size()), &written);
    if (done && written != text.size()) {
        SetLastError(ERROR_DISK_FULL);
        done = false;
    }
    done = done && FsFlush(file);
    const bool renamed = done && FsRenameOpen(file, draft.Text, journal.Text, true);
    done = renamed;
    DWORD error = GetLastError();
    if (!FsClose(file) && done) {
        error = GetLastError();
        done = false;
    }
    if (!done) {
        // Whichever name the failed file has by now, it goes.
        Remove(renamed ? journal.Text : draft.Text);
        throw EInOutError(WriteFailureStatus(error), journal.Text);
    }
    // Held, shared for reading only, while the run lives: nobody can change or delete it under the run.
    // A journal that cannot be held is still in place; one whose name stands for another file now is not this run's.
    HeldJournal_ = FsOpenMade(journal.Text, GENERIC_READ, FILE_SHARE_READ, made);
    if (HeldJournal_ == INVALID_HANDLE_VALUE && GetLastError() == kNameInTheWay) Raise(kNameInTheWay, journal.Text);
}

void InstallTransaction::ReleaseJournal() {
    if (HeldJournal_ != INVALID_HANDLE_VALUE) FsClose(HeldJournal_);
    HeldJournal_ = INVALID_HANDLE_VALUE;
}

void InstallTransaction::ReleaseStaged() {
    for (HANDLE& file : Staged_) {
        if (file != nullptr && file != INVALID_HANDLE_VALUE) FsClose(file);
        file = nullptr;
    }
}

void InstallTransaction::Abandon() noexcept {
    ReleaseStaged();
    ReleaseJournal();
    State_ = TransactionState::Idle;
}

void InstallTransaction::RecordOpenRun(bool open) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOpenRunsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    if (open) {
        RegSetValueExA(key, MainProgramFile_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Folders_.Destination.c_str()),
                       static_cast<DWORD>(Folders_.Destination.size() + 1));
    } else {
        RegDeleteValueA(key, MainProgramFile_.c_str());
    }
    RegCloseKey(key);
}

// The run is over: its journal, and the machine's record of it, go.
void InstallTransaction::End() {
    ReleaseJournal();
    PathText path;
    Remove(Compose(Folders_.Destination, MainProgramFile_, Suffix::Draft, path));
    if (Note(Remove(Compose(Folders_.Destination, MainProgramFile_, Suffix::Journal, path)), path.Text))
        RecordOpenRun(false);
    State_ = TransactionState::Idle;
}

// ---- settling ----

// Undoes one file: its staged copy goes and its earlier bytes stand under its name. Before the commit point the
// target has never been replaced, so a set-aside that is not a second name of it is not this run's: it is kept,
// and named.
bool InstallTransaction::Undo(const JournalEntry& file, bool pastCommitPoint) {
    PathText staged, aside, target;
    PathOf(file, Suffix::Staged, staged);
    PathOf(file, Suffix::Aside, aside);
    PathOf(file, Suffix::None, target);
    const bool done = Note(Remove(staged.Text), staged.Text);
    if (KeptEntry(file) || !Exists(aside.Text)) return done;
    if (LinkedElsewhere(aside.Text, target.Text)) return Note(Remove(aside.Text), aside.Text) && done;
    if (!Exists(target.Text)) return Note(MovePatiently(aside.Text, target.Text), target.Text) && done;
    if (SameFile(target.Text, aside.Text)) return Note(Remove(aside.Text), aside.Text) && done;
    if (pastCommitPoint) return Note(MovePatiently(aside.Text, target.Text), target.Text) && done;
    SetLastError(ERROR_ALREADY_EXISTS);
    return Note(false, aside.Text);
}

// A staged file is lost when it is gone and its earlier bytes still stand under its name (or nothing does), or when
// its name stands for a link or a file with a name elsewhere, which no run made.
bool InstallTransaction::IsLost(const JournalEntry& file) const {
    PathText staged, aside, target;
    if (Exists(PathOf(file, Suffix::Staged, staged))) return !PlainName(staged.Text);
    if (!Exists(PathOf(file, Suffix::None, target))) return true;
    return !KeptEntry(file) && Exists(PathOf(file, Suffix::Aside, aside)) && SameFile(target.Text, aside.Text);
}

// The staged file takes its target's name, through its handle when the run holds it. A data file is never
// replaced: where one stands (the user's, or one that appeared meanwhile) it stays, and the product's copy goes.
// Where the target cannot be replaced in place (a program that runs from it can be renamed but not replaced; a
// volume without second names has no set-aside yet), the target first moves to its set-aside name.
bool InstallTransaction::ReplaceTarget(const JournalEntry& file, HANDLE staged) {
    PathText from, target, aside;
    PathOf(file, Suffix::Staged, from);
    PathOf(file, Suffix::None, target);
    const bool replace = !KeptEntry(file);
    const auto rename = [&] {
        return staged != nullptr ? FsRenameOpen(staged, from.Text, target.Text, replace)
                                 : FsMove(from.Text, target.Text, replace ? MOVEFILE_REPLACE_EXISTING : 0);
    };
    const DWORD attributes = replace ? FsAttributes(target.Text) : INVALID_FILE_ATTRIBUTES;
    if (ReadOnly(attributes)) FsSetAttributes(target.Text, attributes & ~FILE_ATTRIBUTE_READONLY);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (rename()) return true;
        const DWORD error = GetLastError();
        if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return true;
        PauseIfHeld(error);
    }
    if (!replace || !Exists(target.Text)) return Note(false, target.Text);
    PathOf(file, Suffix::Aside, aside);
    if (Exists(aside.Text) && SameFile(target.Text, aside.Text) && !Remove(aside.Text)) return Note(false, aside.Text);
    return Note(MovePatiently(target.Text, aside.Text) && rename(), target.Text);
}

bool InstallTransaction::Finish(const JournalEntry& file) {
    PathText staged, target;
    if (!Exists(PathOf(file, Suffix::Staged, staged))) return true;
    if (!(KeptEntry(file) && Exists(PathOf(file, Suffix::None, target))) && !ReplaceTarget(file, nullptr))
        return false;
    return Note(Remove(staged.Text), staged.Text);
}

// Every set-aside goes once its file's new bytes are in place. One that cannot go yet (its program still runs)
// takes a name that no run uses before it is left to the next restart, so that it can never be taken for a later
// run's set-aside.
void InstallTransaction::DropSetAsides() {
    for (const JournalEntry& file : Journal_.Files) {
        PathText aside;
        if (!file.Staged || !Exists(PathOf(file, Suffix::Aside, aside)) || Remove(aside.Text)) continue;
        const std::string doomed = DoomedName(aside.Text, GetTickCount() ^ GetCurrentProcessId());
        if (FsMove(aside.Text, doomed.c_str(), 0)) FsMove(doomed.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
}

bool InstallTransaction::Settle(bool committed) {
    ReleaseStaged();
    bool settled = true;
    try {
        if (State_ == TransactionState::Committing) {
            // Only what the run staged and checked is the commit's; every staged file the run held cannot be lost.
            bool lost = false;
            for (const JournalEntry& file : Journal_.Files) lost = lost || (file.Staged && !committed && IsLost(file));
            for (const JournalEntry& file : Journal_.Files)
                if (file.Staged) settled = (lost ? Undo(file, true) : Finish(file)) && settled;
            if (settled && !lost) DropSetAsides();
        } else {
            for (const JournalEntry& file : Journal_.Files) {
                if (State_ == TransactionState::Staging) {
                    settled = Undo(file, false) && settled;
                } else if (!KeptEntry(file)) {
                    for (const Suffix suffix : {Suffix::Staged, Suffix::Aside, Suffix::None}) {
                        PathText path;
                        settled = Note(Remove(PathOf(file, suffix, path)), path.Text) && settled;
                    }
                }
            }
        }
        PathText archive;
        settled = Note(Remove(Compose(Folders_.Destination, Journal_.Archive, Suffix::None, archive)), archive.Text) &&
                  settled;
    } catch (const EInOutError& error) {
        settled = NoteRaised(error);
    }
    if (settled) End();
    return settled;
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
        return NoteRaised(error);
    }
}

Recovery InstallTransaction::Recover(bool finishRemoval) {
    Obstacle_.clear();
    ObstacleError_ = 0;
    Left_.clear();
    PathText journalPath, draft;
    Compose(Folders_.Destination, MainProgramFile_, Suffix::Journal, journalPath);
    Compose(Folders_.Destination, MainProgramFile_, Suffix::Draft, draft);
    DWORD error = 0;
    const std::optional<std::string> text = ReadJournalText(journalPath.Text, &error);
    if (error != 0) {
        SetLastError(error);
        Note(false, journalPath.Text);
        return Recovery::Failed;
    }
    std::optional<InstallJournal> journal = text ? ParseJournal(*text) : std::nullopt;
    // A journal replaced by a rename that a power loss cut short (FAT has no replacing rename) leaves its
    // successor whole in the draft: that is the run's last word.
    if (!journal) {
        const std::optional<std::string> drafted = ReadJournalText(draft.Text, &error);
        if (drafted) journal = ParseJournal(*drafted);
    }
    Journal_ = Plan_;
    if (!journal) {
        if (!text) return Note(Remove(draft.Text), draft.Text) ? Recovery::NothingToDo : Recovery::Failed;
        // Damaged or oversized: nothing in it can be trusted, so it is not read; the product's own names are
        // settled toward the earlier files.
        if (!RemoveLeftovers()) return Recovery::Failed;
        End();
        return Obstacle_.empty() ? Recovery::Settled : Recovery::Failed;
    }
    if (!JournalKeepsToPlan(*journal, Plan_)) {
        Obstacle_ = journalPath.Text;
        return Recovery::Foreign;
    }
    if (journal->State == JournalState::Removing && !finishRemoval) return Recovery::NothingToDo;
    Journal_ = std::move(*journal);
    State_ = Journal_.State == JournalState::Staging      ? TransactionState::Staging
             : Journal_.State == JournalState::Committing ? TransactionState::Committing
                                                          : TransactionState::Removing;
    const bool settled = Settle(false);
    Journal_ = Plan_;
    State_ = TransactionState::Idle;
    return settled ? Recovery::Settled : Recovery::Failed;
}

Recovery InstallTransaction::RecoverRecordedRun() {
    char folder[MAX_PATH] = {};
    DWORD size = sizeof folder - 1;
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOpenRunsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return Recovery::NothingToDo;
    const LONG status =
        RegQueryValueExA(key, MainProgramFile_.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ || folder[0] == '\0') return Recovery::NothingToDo;
    std::string destination = std::exchange(Folders_.Destination, folder);
    const Recovery result = Recover();
    // Nothing was there to settle: the record is stale, and goes.
    if (result == Recovery::NothingToDo) End();
    Folders_.Destination = std::move(destination);
    return result;
}

Recovery InstallTransaction::Begin() {
    const Recovery recovered = Recover();
    if (recovered == Recovery::Failed || recovered == Recovery::Foreign) return recovered;
    if (!RemoveLeftovers()) return Recovery::Failed;
    // Recorded before the journal exists and cleared with it: a record without a journal is harmless.
    RecordOpenRun(true);
    Journal_.State = JournalState::Staging;
    Made_.assign(Journal_.Files.size(), FileIdentity{});
    try {
        WriteJournalFile();
    } catch (...) {
        RecordOpenRun(false);
        throw;
    }
    State_ = TransactionState::Staging;
    return recovered;
}

JournalEntry* InstallTransaction::Stageable(FilePlace place, std::string_view name) {
    return FindJournalEntry(Journal_, place, name);
}

FileIdentity* InstallTransaction::MadeIdentity(const JournalEntry& file) {
    return &Made_.at(static_cast<std::size_t>(&file - Journal_.Files.data()));
}

HANDLE InstallTransaction::OpenStaged(const JournalEntry& file, DWORD access, DWORD share) {
    PathText staged;
    return FsOpenMade(PathOf(file, Suffix::Staged, staged), access, share, *MadeIdentity(file));
}

void InstallTransaction::MarkStaged(JournalEntry& file, std::int32_t size) {
    file.Staged = true;
    file.Size = size;
}

bool InstallTransaction::Commit() {
    // Every staged file is opened, checked whole and held without write or delete sharing until it has its name:
    // nothing is committed that is not there.
    Staged_.assign(Journal_.Files.size(), nullptr);
    for (std::size_t i = 0; i < Journal_.Files.size(); ++i) {
        const JournalEntry& file = Journal_.Files[i];
        if (!file.Staged) continue;
        PathText staged;
        PathOf(file, Suffix::Staged, staged);
        HANDLE held = INVALID_HANDLE_VALUE;
        // Only the file that this run made is committed, whatever stands under its name now.
        if (!Retrying(staged.Text, [&] {
                held = OpenStaged(file, GENERIC_READ | DELETE, FILE_SHARE_READ);
                return held != INVALID_HANDLE_VALUE;
            })) {
            ReleaseStaged();
            return false;
        }
        Staged_[i] = held;
        const LONG size = FsSize(held);
        if (size < 0) Raise(GetLastError(), staged.Text);
        if (size != file.Size) Raise(100, staged.Text);
    }
    // Each earlier target must be free to be replaced (a program that holds it without delete sharing would stop
    // the rename past the commit point), and gets its set-aside: a second name of the same file. Without second
    // names (FAT) the set-aside is made by a rename just before the replacement.
    for (const JournalEntry& file : Journal_.Files) {
        PathText target, aside;
        if (!file.Staged || KeptEntry(file) || !Exists(PathOf(file, Suffix::None, target))) continue;
        if (!Retrying(target.Text, [&] {
                const HANDLE probe = FsOpen(target.Text, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
                return probe != INVALID_HANDLE_VALUE && FsClose(probe);
            })) {
            ReleaseStaged();
            return false;
        }
        // A read-only earlier file (copied from a CD) is the product's all the same, and the system replaces no
        // read-only file: the attribute goes while the file has no second name, so that nothing else is changed.
        const DWORD attributes = FsAttributes(target.Text);
        if (ReadOnly(attributes)) FsSetAttributes(target.Text, attributes & ~FILE_ATTRIBUTE_READONLY);
        FsLink(target.Text, PathOf(file, Suffix::Aside, aside));
    }
    // From the moment this journal is in place, settling finishes the run instead of undoing it.
    Journal_.State = JournalState::Committing;
    WriteJournalFile();
    State_ = TransactionState::Committing;
    bool renamed = true;
    for (std::size_t i = 0; i < Journal_.Files.size(); ++i)
        if (Journal_.Files[i].Staged) renamed = ReplaceTarget(Journal_.Files[i], Staged_[i]) && renamed;
    if (!renamed || !Settle(true)) Raise(ObstacleError_, Obstacle_.c_str());
    Journal_ = Plan_;
    return true;
}

bool InstallTransaction::RollBack() noexcept {
    ReleaseStaged();
    if (State_ == TransactionState::Idle) return true;
    try {
        return Settle(false);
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
    WriteJournalFile();
    State_ = TransactionState::Removing;
}

bool InstallTransaction::RemoveFile(const std::string& path, unsigned long patienceMilliseconds) {
    bool removed = true;
    for (const Suffix suffix : {Suffix::Staged, Suffix::Aside, Suffix::None}) {
        PathText name;
        Compose(path, {}, suffix, name);
        removed = Note(Remove(name.Text, patienceMilliseconds), name.Text) && removed;
    }
    return removed;
}

void InstallTransaction::EndRemoval() { End(); }
