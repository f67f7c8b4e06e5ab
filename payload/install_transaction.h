#pragma once
// The installation as a transaction over the product's files. Each file is written under its staged name beside
// its target; when every one is complete, each earlier target is moved aside, the journal is turned to "commit",
// the staged files take their names and the set-asides go. Until the journal says "commit", settling a run means
// undoing it (earlier files back, staged ones gone); after, finishing it. So whatever stops a run (a Cancel, a
// fatal error, a killed process) leaves an installation that is either the earlier one or the new one, once the
// run itself, the next run or the uninstaller has settled the journal.
#include "payload/install_journal.h"

#include <string>
#include <string_view>

struct TransactionFolders {
    std::string Destination;
    std::string Help; // the "Help" folder under the Windows folder
};

std::string TargetPath(const TransactionFolders& folders, const JournalEntry& file);
std::string StagedPath(const TransactionFolders& folders, const JournalEntry& file);
std::string JournalPath(const TransactionFolders& folders, std::string_view mainProgram);

// A file that another program holds, or that may not be written: worth asking the user to retry.
bool IsRetryableFileError(unsigned long error);
// Nothing stands under the name, or its folder is missing.
bool IsMissingFileError(unsigned long error);

// Asked when a target cannot be moved aside: true to try again, false to stop the installation.
using RetryQuestion = bool (*)(const std::string& path, unsigned long error);

// Writes the journal whole or not at all: a draft replaces it. Raises EInOutError when it cannot.
void WriteJournal(const TransactionFolders& folders, std::string_view mainProgram, const InstallJournal& journal);

// Removes every set-aside that the journal names: what an earlier installation could not delete (a program that
// was still running) must never be taken for this run's, or a roll-back would put it back over the files it had
// replaced. Raises EInOutError when one cannot go.
void RemoveLeftoverSetAsides(const TransactionFolders& folders, const InstallJournal& journal);

// Commits the staged files of `journal` (those marked Staged). False, with nothing committed, when the user stops
// at a target that cannot be moved aside; raises EInOutError for other failures. Either way the caller settles.
bool CommitInstallation(const TransactionFolders& folders, std::string_view mainProgram, InstallJournal& journal,
                        RetryQuestion ask);

// Undoes or finishes the journal's files as its state says, removes the joined archive, then the journal. False
// when a file could not be put in order: the journal then stays, for a later run to try again.
bool SettleInstallation(const TransactionFolders& folders, std::string_view mainProgram,
                        const InstallJournal& journal);

enum class Recovery { NothingToDo, Settled, Failed };
// Settles the journal that an interrupted run left in the destination, if there is one. A journal that cannot be
// read names nothing that can be trusted: nothing is done after it, and the next journal written replaces it.
Recovery RecoverInstallation(const TransactionFolders& folders, std::string_view mainProgram);
