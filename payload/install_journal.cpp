/*
 * Builds, writes and reads back the install journal. The two plan builders pass each name through
 * AddToPlan, which lists a help file in both folders and skips a name already listed under
 * SameFileName; JournalKeepsToPlan then checks a parsed journal against such a plan.
 * SerialiseJournal writes the line format that ParseJournal reads back, sealed by a CRC-32 line
 * whose digits both sides produce with Hex. The suffix helpers derive every side-file name from
 * its target's name.
 */
#include "payload/install_journal.h"

#include "payload/crc32.h"
#include "payload/extraction_rules.h"

#include <span>
#include <utility>

namespace {

constexpr std::string_view kHeader = "HerdJournal 1";
constexpr std::string_view kNewLine = "\r\n";

std::uint32_t TextCrc(std::string_view text) {
    return Crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string Hex(std::uint32_t value) {
    std::string text(8, '0');
    // Fills from the right and always gives eight capital digits: 0x1A gives 0000001A, so the
    // checksum line has a fixed length.
    for (std::size_t digit = 8; digit-- > 0; value >>= 4) text[digit] = "0123456789ABCDEF"[value & 0xF];
    return text;
}

bool TakePrefix(std::string_view& line, std::string_view prefix) {
    if (line.substr(0, prefix.size()) != prefix) return false;
    line.remove_prefix(prefix.size());
    return true;
}

// Adds the catalogue's length bound to the bare-name rule, so no parsed name is longer than a
// catalogue name.
bool IsJournalName(std::string_view name) { return name.size() <= kMaxNameLength && IsBareFileName(name); }

[[gnu::noinline]] std::string WithSuffix(std::string_view name, std::string_view suffix) {
    std::string text(name);
    text += suffix;
    return text;
}

// A name the split may write: a help file in both of its possible places. A name that resolves like one before
// it is listed once.
void AddToPlan(InstallJournal& journal, std::string_view name) {
    // A name that IsBareFileName refuses gets no entry at all.
    if (!IsBareFileName(name)) return;
    const auto add = [&](FilePlace place) {
        if (FindJournalEntry(journal, place, name) == nullptr) journal.Files.push_back({place, std::string(name)});
    };
    // A help file gets its Help entry first, then a Destination entry like any other name; each is
    // skipped when that place already lists the name.
    if (PlaceOf(name) == FilePlace::Help) add(FilePlace::Help);
    add(FilePlace::Destination);
}

} // namespace

std::string StagedName(std::string_view name) { return WithSuffix(name, kStagedSuffix); }
std::string AsideName(std::string_view name) { return WithSuffix(name, kAsideSuffix); }
std::string JournalName(std::string_view mainProgram) { return WithSuffix(mainProgram, ".~jn"); }
std::string JournalDraftName(std::string_view mainProgram) { return WithSuffix(mainProgram, ".~jd"); }

std::string DoomedName(std::string_view aside, std::uint32_t serial) {
    // The serial becomes eight hex digits after ".~del": serial 0x2A on X.~old gives
    // X.~old.~del0000002A.
    return WithSuffix(aside, ".~del" + Hex(serial));
}

const JournalEntry* FindJournalEntry(const InstallJournal& journal, FilePlace place, std::string_view name) {
    for (const JournalEntry& listed : journal.Files)
        if (listed.Place == place && SameFileName(listed.Name, name)) return &listed;
    return nullptr;
}

JournalEntry* FindJournalEntry(InstallJournal& journal, FilePlace place, std::string_view name) {
    // Reuses the const search; the pointer it casts back points into the non-const journal passed
    // in.
    return const_cast<JournalEntry*>(FindJournalEntry(std::as_const(journal), place, name));
}

bool JournalKeepsToPlan(const InstallJournal& journal, const InstallJournal& plan) {
    // Only the archive and each file's place and name are compared; state, order and Staged are
    // ignored, and a journal with no files passes when the archives match.
    if (!SameFileName(journal.Archive, plan.Archive)) return false;
    for (const JournalEntry& file : journal.Files)
        if (FindJournalEntry(plan, file.Place, file.Name) == nullptr) return false;
    return true;
}

InstallJournal PlanInstallJournal(const PayloadCatalogue& catalogue, std::string_view mainProgram,
                                  std::string_view archive) {
    InstallJournal journal;
    journal.Archive = archive;
    // The main program is added first, so a catalogue entry that resolves to its name adds
    // nothing.
    AddToPlan(journal, mainProgram);
    for (const CatalogueEntry& entry : catalogue) AddToPlan(journal, entry.Name);
    return journal;
}

InstallJournal PlanRemovalJournal(const std::vector<JournalEntry>& files, std::string_view archive) {
    InstallJournal journal;
    journal.State = JournalState::Removing;
    journal.Archive = archive;
    // Only each name is used: AddToPlan works out its place again, exactly as for the install
    // plan.
    for (const JournalEntry& file : files) AddToPlan(journal, file.Name);
    return journal;
}

std::string SerialiseJournal(const InstallJournal& journal) {
    std::string text(kHeader);
    text += kNewLine;
    text += journal.State == JournalState::Staging      ? "state staging"
            : journal.State == JournalState::Committing ? "state commit"
                                                        : "state remove";
    text += kNewLine;
    (text += "archive ") += journal.Archive;
    text += kNewLine;
    for (const JournalEntry& file : journal.Files) {
        // A commit journal drops every entry not marked Staged, so only files this run staged are
        // written.
        if (journal.State == JournalState::Committing && !file.Staged) continue;
        (text += file.Place == FilePlace::Help ? "H " : "D ") += file.Name;
        text += kNewLine;
    }
    // The CRC covers every byte written so far, the last entry's CR LF included.
    const std::string crc = Hex(TextCrc(text));
    text += "crc ";
    text += crc;
    text += kNewLine;
    return text;
}

std::optional<InstallJournal> ParseJournal(std::string_view text) {
    // The checksum line ends the text and covers every byte before it.
    constexpr std::size_t kChecksumLine = 4 + 8 + 2;
    if (text.size() < kChecksumLine) return std::nullopt;
    const std::string_view body = text.substr(0, text.size() - kChecksumLine);
    // Compared as text, so lower-case digits, or any byte changed before the line, fail the check.
    if (text.substr(body.size()) != "crc " + Hex(TextCrc(body)) + "\r\n") return std::nullopt;

    InstallJournal journal;
    std::size_t line = 0;
    for (std::size_t at = 0; at < body.size(); ++line) {
        const std::size_t end = body.find(kNewLine, at);
        // Every line, the last included, must end in CR LF; trailing text without one rejects the
        // journal.
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view item = body.substr(at, end - at);
        at = end + kNewLine.size();
        if (line == 0) {
            if (item != kHeader) return std::nullopt;
        } else if (line == 1) {
            if (item == "state commit") journal.State = JournalState::Committing;
            else if (item == "state remove") journal.State = JournalState::Removing;
            else if (item != "state staging") return std::nullopt;
        } else if (line == 2) {
            if (!TakePrefix(item, "archive ") || !IsJournalName(item)) return std::nullopt;
            journal.Archive = item;
        } else {
            JournalEntry entry;
            if (TakePrefix(item, "H ")) entry.Place = FilePlace::Help;
            else if (!TakePrefix(item, "D ")) return std::nullopt;
            if (!IsJournalName(item)) return std::nullopt;
            entry.Name = item;
            // Staged is rebuilt from the state line, since it is not written; Size is not written
            // either and stays 0.
            entry.Staged = journal.State == JournalState::Committing;
            journal.Files.push_back(std::move(entry));
        }
    }
    // Fewer than three lines means the archive line is missing; a journal with no file lines is
    // still accepted.
    if (line < 3) return std::nullopt;
    return journal;
}
