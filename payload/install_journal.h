#pragma once
// The journal of an installation in progress: which product files the run may stage, and whether it has passed
// its commit. It lies in the destination from before the run's first file until after its last rename, so that a
// run that was killed can be finished or undone by the next one, or by the uninstaller.
//
// The journal is text, one record a line, each line ended by CR LF:
//
//     HerdJournal 1
//     state staging                  or "state commit"
//     archive Herdsman._ML           the joined archive, in the destination
//     D Herdsman.Exe                 a product file in the destination ("D") or in the help folder ("H")
//     H HERDSMAN.HLP
//     ...
//     crc 89ABCDEF                   CRC-32 of every byte before this line, in hexadecimal capitals
//
// Every name is a bare file name: a journal can name nothing outside the two folders.
#include "payload/catalogue_format.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class JournalState { Staging, Committing };
enum class JournalPlace { Destination, Help };

struct JournalEntry {
    JournalPlace Place = JournalPlace::Destination;
    std::string Name;
    // Not written: set by the run that stages the file, so that it commits exactly what it wrote.
    bool Staged = false;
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

// Every file that installing this catalogue may stage: the main program, then each entry that the name rule
// lets through, a help file in both of its possible places. A name that resolves like one before it is listed once.
InstallJournal PlanInstallJournal(const PayloadCatalogue& catalogue, std::string_view mainProgram,
                                  std::string_view archive);

// The entry that names this file in this place, if the journal lists it.
JournalEntry* FindJournalEntry(InstallJournal& journal, JournalPlace place, std::string_view name);

std::string SerialiseJournal(const InstallJournal& journal);
// Nothing for a journal that is damaged, cut short or names anything but bare file names.
std::optional<InstallJournal> ParseJournal(std::string_view text);
