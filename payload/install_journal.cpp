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

// The next line of text, without its CR LF; nothing when the text holds no complete line.
std::optional<std::string_view> TakeLine(std::string_view& text) {
    const auto end = text.find(kNewLine);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + kNewLine.size());
    return line;
}

bool TakePrefix(std::string_view& line, std::string_view prefix) {
    if (line.substr(0, prefix.size()) != prefix) return false;
    line.remove_prefix(prefix.size());
    return true;
}

} // namespace

std::string StagedName(std::string_view name) { return std::string(name) += kStagedSuffix; }
std::string AsideName(std::string_view name) { return std::string(name) += kAsideSuffix; }
std::string JournalName(std::string_view mainProgram) { return std::string(mainProgram) += ".~jn"; }
std::string JournalDraftName(std::string_view mainProgram) { return std::string(mainProgram) += ".~jd"; }

InstallJournal PlanInstallJournal(const PayloadCatalogue& catalogue, std::string_view mainProgram,
                                  std::string_view archive) {
    InstallJournal journal;
    journal.Archive = archive;
    const auto add = [&](JournalPlace place, std::string_view name) {
        for (const JournalEntry& listed : journal.Files)
            if (listed.Place == place && SameFileName(listed.Name, name)) return;
        journal.Files.push_back({place, std::string(name)});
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
    const std::string_view whole = text;
    InstallJournal journal;
    const auto header = TakeLine(text);
    const auto state = TakeLine(text);
    auto archive = TakeLine(text);
    if (!header || *header != kHeader || !state || !archive) return std::nullopt;
    if (*state == "state staging") journal.State = JournalState::Staging;
    else if (*state == "state commit") journal.State = JournalState::Committing;
    else return std::nullopt;
    if (!TakePrefix(*archive, "archive ") || !IsBareFileName(*archive)) return std::nullopt;
    journal.Archive = *archive;

    for (;;) {
        const std::size_t lineStart = whole.size() - text.size();
        auto line = TakeLine(text);
        if (!line) return std::nullopt;
        if (TakePrefix(*line, "crc ")) {
            const bool intact = text.empty() && *line == Hex(TextCrc(whole.substr(0, lineStart)));
            return intact ? std::optional(journal) : std::nullopt;
        }
        JournalEntry entry;
        if (TakePrefix(*line, "H ")) entry.Place = JournalPlace::Help;
        else if (!TakePrefix(*line, "D ")) return std::nullopt;
        if (!IsBareFileName(*line)) return std::nullopt;
        entry.Name = *line;
        journal.Files.push_back(std::move(entry));
    }
}
