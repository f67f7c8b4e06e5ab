#include "payload/install_journal.h"

#include "payload/crc32.h"
#include "payload/extraction_rules.h"

#include <span>

namespace {

constexpr std::string_view kHeader = "HerdJournal 1";
constexpr std::string_view kNewLine = "\r\n";

std::uint32_t TextCrc(std::string_view text) {
    return Crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string Hex(std::uint32_t value) {
    std::string text(8, '0');
    for (std::size_t digit = 8; digit-- > 0; value >>= 4) text[digit] = "0123456789ABCDEF"[value & 0xF];
    return text;
}

bool TakePrefix(std::string_view& line, std::string_view prefix) {
    if (line.substr(0, prefix.size()) != prefix) return false;
    line.remove_prefix(prefix.size());
    return true;
}

[[gnu::noinline]] std::string WithSuffix(std::string_view name, std::string_view suffix) {
    std::string text(name);
    text += suffix;
    return text;
}

} // namespace

std::string StagedName(std::string_view name) { return WithSuffix(name, kStagedSuffix); }
std::string AsideName(std::string_view name) { return WithSuffix(name, kAsideSuffix); }
std::string JournalName(std::string_view mainProgram) { return WithSuffix(mainProgram, ".~jn"); }
std::string JournalDraftName(std::string_view mainProgram) { return WithSuffix(mainProgram, ".~jd"); }

JournalEntry* FindJournalEntry(InstallJournal& journal, JournalPlace place, std::string_view name) {
    for (JournalEntry& listed : journal.Files)
        if (listed.Place == place && SameFileName(listed.Name, name)) return &listed;
    return nullptr;
}

InstallJournal PlanInstallJournal(const PayloadCatalogue& catalogue, std::string_view mainProgram,
                                  std::string_view archive) {
    InstallJournal journal;
    journal.Archive = archive;
    const auto add = [&](JournalPlace place, std::string_view name) {
        if (FindJournalEntry(journal, place, name) == nullptr) journal.Files.push_back({place, std::string(name)});
    };
    add(JournalPlace::Destination, mainProgram);
    for (const CatalogueEntry& entry : catalogue) {
        if (!IsBareFileName(entry.Name)) continue;
        if (IsHelpFile(entry.Name)) add(JournalPlace::Help, entry.Name);
        add(JournalPlace::Destination, entry.Name);
    }
    return journal;
}

std::string SerialiseJournal(const InstallJournal& journal) {
    std::string text(kHeader);
    text += kNewLine;
    text += journal.State == JournalState::Staging ? "state staging" : "state commit";
    text += kNewLine;
    (text += "archive ") += journal.Archive;
    text += kNewLine;
    for (const JournalEntry& file : journal.Files) {
        (text += file.Place == JournalPlace::Help ? "H " : "D ") += file.Name;
        text += kNewLine;
    }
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
    if (text.substr(body.size()) != "crc " + Hex(TextCrc(body)) + "\r\n") return std::nullopt;

    InstallJournal journal;
    std::size_t line = 0;
    for (std::size_t at = 0; at < body.size(); ++line) {
        const std::size_t end = body.find(kNewLine, at);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view item = body.substr(at, end - at);
        at = end + kNewLine.size();
        if (line == 0) {
            if (item != kHeader) return std::nullopt;
        } else if (line == 1) {
            if (item == "state commit") journal.State = JournalState::Committing;
            else if (item != "state staging") return std::nullopt;
        } else if (line == 2) {
            if (!TakePrefix(item, "archive ") || !IsBareFileName(item)) return std::nullopt;
            journal.Archive = item;
        } else {
            JournalEntry entry;
            if (TakePrefix(item, "H ")) entry.Place = JournalPlace::Help;
            else if (!TakePrefix(item, "D ")) return std::nullopt;
            if (!IsBareFileName(item)) return std::nullopt;
            entry.Name = item;
            journal.Files.push_back(std::move(entry));
        }
    }
    if (line < 3) return std::nullopt;
    return journal;
}
