#pragma once
// The installation as a transaction over the product's files, and the uninstaller's removal as one too. One type
// owns it: its state, its journal, the staged files, the set-asides, the question asked when a file is held, and
// the settling of a run that was stopped or killed. The setup steps and the uninstaller call only it.
//
// An installation writes each file under its staged name beside its target. At the commit, every staged file is
// opened and checked whole (and held, so that nothing can delete or replace it), each earlier target gets a second
// name, its set-aside, while keeping its own; then the journal turns to "commit" (the commit point) and each staged
// file replaces its target with one rename. So at every moment each earlier file is there under its own name, with
// either its earlier or its new bytes. A volume without second names (FAT) sets the earlier file aside by a rename
// just before the new one takes its name.
//
// Settling a run before its commit point undoes it; after, it finishes it when every staged file is there, and
// undoes it otherwise. The programs run elevated in a folder that someone else may be able to write: a journal is
// obeyed only when it names nothing but the product's own files (the plan), and a set-aside is deleted only once a
// commit that the journal proves has put its file's new bytes in place, or when it is a second name of its target.
#include "payload/install_journal.h"
#include "runtime/file_system.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class EInOutError;

struct TransactionFolders {
    std::string Destination;
    std::string Help; // the "Help" folder under the Windows folder
};

// A file that another program holds, or that may not be written: worth asking the user to retry.
bool IsRetryableFileError(unsigned long error);
// Nothing stands under the name, or its folder is missing.
bool IsMissingFileError(unsigned long error);

// Asked when a product file cannot be written or replaced: true to try again, false to stop the installation.
using RetryQuestion = bool (*)(const std::string& path, unsigned long error);

// One run of the setup program or the uninstaller at a time, for the whole product: a claim on a named object
// that the process holds until it ends (a killed run lets go of it too). False when another run holds it; with
// `waitMilliseconds`, after waiting that long for it.
bool ClaimRun(std::string_view mainProgram, unsigned long waitMilliseconds = 0);

enum class TransactionState { Idle, Staging, Committing, Removing };

enum class Recovery {
    NothingToDo,
    Settled,
    Failed,  // a file could not be put in order: Obstacle() says which and why; the journal stays
    Foreign, // the journal names what is not the product's: left untouched, Obstacle() names it
};

class InstallTransaction {
public:
    // `plan` names every file that is the product's (PlanInstallJournal, PlanRemovalJournal): the transaction
    // never acts on any other name. `ask` is the question for a held file; null answers "stop".
    void Prepare(TransactionFolders folders, std::string mainProgram, InstallJournal plan, RetryQuestion ask);
    TransactionState State() const { return State_; }
    const TransactionFolders& Folders() const { return Folders_; }

    std::string TargetPath(const JournalEntry& file) const;
    std::string StagedPath(const JournalEntry& file) const;
    std::string JournalPath() const;

    // Settles what a stopped run left in the destination. A journal that cannot be read names nothing that can be
    // trusted: the product's own names are then settled toward the earlier files. `finishRemoval` false leaves a
    // removal's journal for the uninstaller that goes on with it.
    Recovery Recover(bool finishRemoval = true);
    // Settles the run that the machine's record names as open, wherever it was; the record goes once it is settled.
    Recovery RecoverRecordedRun();
    // What stood in the way of the last settling, and why (the system's error code).
    const std::string& Obstacle() const { return Obstacle_; }
    unsigned long ObstacleError() const { return ObstacleError_; }

    // Settles what a stopped run left, removes leftovers, records the run as open and writes this run's journal.
    // Failed or Foreign, with nothing written, when what was left cannot be settled or kept apart; raises
    // EInOutError when the journal cannot be written.
    Recovery Begin();

    // The entry of a file the run may stage; null for a name the plan does not list.
    JournalEntry* Stageable(FilePlace place, std::string_view name);
    // Where a staged file's identity goes when it is made (FsCreateNew): only that file is ever reopened,
    // checked or committed under the staged name.
    FileIdentity* MadeIdentity(const JournalEntry& file);
    // Opens a staged file that this run made; fails with kNameInTheWay when the name stands for another file now.
    HANDLE OpenStaged(const JournalEntry& file, DWORD access, DWORD share);
    JournalEntry& MainProgram() { return Journal_.Files.front(); }
    // The staged file is complete with `size` bytes: the commit takes it, after checking it still is.
    void MarkStaged(JournalEntry& file, std::int32_t size);

    // Runs `attempt` (true on success, the error in GetLastError otherwise) until it succeeds. A held file, or a
    // name that something else stands under, asks the question: false when the user stops. Any other failure
    // raises EInOutError naming the path.
    template <class Attempt>
    bool Retrying(const std::string& path, Attempt&& attempt) {
        for (;;) {
            if (attempt()) return true;
            const DWORD error = GetLastError();
            if (!IsRetryableFileError(error) && error != kNameInTheWay) RaiseFor(error, path);
            if (Ask_ == nullptr || !Ask_(path, error)) return false;
        }
    }

    // Commits the staged files. False, with the commit point not passed, when the user stops at a held file;
    // raises when a staged file is missing or cut short (nothing is committed then) or a rename fails after the
    // commit point. Either way the caller rolls back.
    bool Commit();
    // Undoes a run before its commit point, finishes one after it, and ends it. True when every file is in order;
    // otherwise Leftovers() says what is left where, and the journal stays for the next run.
    bool RollBack() noexcept;
    std::string Leftovers() const;
    // Lets go of every file the run holds without settling anything, as a process that is killed does.
    void Abandon() noexcept;

    // The uninstaller's removal: journalled so that a killed removal is finished by the next run; the files go
    // in the plan's order, whatever calls RemoveFile last goes last, and EndRemoval removes the journal.
    void BeginRemoval();
    // Removes a product file, its staged name and its set-aside, waiting up to `patienceMilliseconds` for a
    // program that still holds it. False when one stays.
    bool RemoveFile(const std::string& path, unsigned long patienceMilliseconds);
    void EndRemoval();

private:
    enum class Suffix { None, Staged, Aside, Journal, Draft };
    struct PathText {
        char Text[MAX_PATH * 2];
    };
    static const char* Compose(const std::string& folder, const std::string& name, Suffix suffix, PathText& out);
    const char* PathOf(const JournalEntry& file, Suffix suffix, PathText& out) const;
    [[noreturn]] static void RaiseFor(unsigned long error, const std::string& path);
    bool Settle(bool committed);
    bool Undo(const JournalEntry& file, bool pastCommitPoint);
    bool Finish(const JournalEntry& file);
    bool IsLost(const JournalEntry& file) const;
    void DropSetAsides();
    bool RemoveLeftovers();
    void End();
    void RecordOpenRun(bool open);
    void WriteJournalFile();
    void ReleaseJournal();
    void ReleaseStaged();
    bool Note(bool done, const char* path);
    bool NoteRaised(const EInOutError& error);
    bool ReplaceTarget(const JournalEntry& file, HANDLE staged);

    TransactionFolders Folders_;
    std::string MainProgramFile_;
    InstallJournal Plan_;
    RetryQuestion Ask_ = nullptr;
    InstallJournal Journal_;
    TransactionState State_ = TransactionState::Idle;
    HANDLE HeldJournal_ = INVALID_HANDLE_VALUE;
    std::vector<HANDLE> Staged_; // the handles that hold the staged files from their check to their rename
    std::vector<FileIdentity> Made_; // each staged file as this run made it, beside its journal entry
    std::string Obstacle_;
    unsigned long ObstacleError_ = 0;
    std::string Left_;
};
