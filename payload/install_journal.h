#pragma once
// The journal of an installation in progress: which product files the run may stage, and whether it has passed
// its commit. It lies in the destination from before the run's first file until after its last rename, so that a
// run that was killed can be finished or undone by the next one, or by the uninstaller.
//
// The journal is text, one record a line, each line ended by CR LF:
//
//     HerdJournal 1
//     state staging                  "state commit" once every staged file is complete, "state remove" for the
//                                    uninstaller's removal
//     archive Herdsman._ML           the joined archive, in the destination
//     D Herdsman.Exe                 a product file in the destination ("D") or in the help folder ("H")
//     H HERDSMAN.HLP
//     ...
//     crc 89ABCDEF                   CRC-32 of every byte before this line, in hexadecimal capitals
//
// Every name is a bare file name no longer than a catalogue name: a journal can name nothing outside the two
// folders. The programs that read it run elevated, in a folder that someone else may be able to write: a journal
// that parses is still only obeyed when every name in it is one the reader knows to be the product's
// (JournalKeepsToPlan). A commit journal lists only the files that the run staged, each checked complete.
#include "payload/catalogue_format.h"
#include "payload/file_placement.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class JournalState { Staging, Committing, Removing };

struct JournalEntry {
    FilePlace Place = FilePlace::Destination;
    std::string Name;
    // Not written: set by the run that stages the file, so that it commits exactly what it wrote, and checks
    // that the staged file still holds that many bytes at its commit.
    bool Staged = false;
    std::int32_t Size = 0;
};

struct InstallJournal {
    JournalState State = JournalState::Staging;
    std::string Archive;
    std::vector<JournalEntry> Files;
};

// A file is written under its staged name beside its target; an earlier target waits under its aside name
// until the run is committed. Both names are the target's with a suffix, so they stay in the target's folder.
inline constexpr std::string_view kStagedSuffix = ".~new";
inline constexpr std::string_view kAsideSuffix = ".~old";
std::string StagedName(std::string_view name);
std::string AsideName(std::string_view name);
// The journal's own name, and the name it is written under before it replaces the journal whole.
std::string JournalName(std::string_view mainProgram);
std::string JournalDraftName(std::string_view mainProgram);

// The longest name that an installation writes in a folder: a catalogue name with a suffix.
inline constexpr std::size_t kLongestWrittenName = kMaxNameLength + kStagedSuffix.size();

// A set-aside that cannot be deleted yet (its program still runs) first takes a name of this form, which no run
// stages or sets aside, and then goes when Windows next starts.
std::string DoomedName(std::string_view aside, std::uint32_t serial);

// Every file that installing this catalogue may stage: the main program, then each entry that the name rule
// lets through, a help file in both of its possible places. A name that resolves like one before it is listed once.
InstallJournal PlanInstallJournal(const PayloadCatalogue& catalogue, std::string_view mainProgram,
                                  std::string_view archive);

// Every file of an installed product, as the uninstaller knows it: the same plan as the setup program's, from the
// product's own list of names.
InstallJournal PlanRemovalJournal(const std::vector<JournalEntry>& files, std::string_view archive);

// The entry that names this file in this place, if the journal lists it.
JournalEntry* FindJournalEntry(InstallJournal& journal, FilePlace place, std::string_view name);
const JournalEntry* FindJournalEntry(const InstallJournal& journal, FilePlace place, std::string_view name);

// True when the journal names only what the plan names: the same joined archive and no file, in no place, that
// the plan does not list. A journal that fails this was not written for this product and is not obeyed.
bool JournalKeepsToPlan(const InstallJournal& journal, const InstallJournal& plan);

// A commit journal lists only the files marked Staged, and reads back with each of them so marked.
std::string SerialiseJournal(const InstallJournal& journal);
// Nothing for a journal that is damaged, cut short or names anything but bare file names of at most
// kMaxNameLength characters.
std::optional<InstallJournal> ParseJournal(std::string_view text);
