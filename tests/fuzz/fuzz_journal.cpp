// The installation journal on any bytes, as the elevated setup program and uninstaller read one that anybody who
// can write the destination may have planted: parsing stays inside the input, a journal it accepts names only
// bare file names no longer than a catalogue name, comes back the same when written again, and is obeyed only
// when the product's plan lists every name in it.
#include "payload/extraction_rules.h"
#include "payload/install_journal.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<InstallJournal> journal = ParseJournal(text);
    if (!journal) return 0;
    const auto allowed = [](std::string_view name) { return name.size() <= kMaxNameLength && IsBareFileName(name); };
    if (!allowed(journal->Archive)) std::abort();
    for (const JournalEntry& file : journal->Files)
        if (!allowed(file.Name)) std::abort();
    if (SerialiseJournal(*journal) != text) std::abort();

    static const InstallJournal plan =
        PlanInstallJournal({{"README.TXT", 10, 5}, {"HERDSMAN.HLP", 15, 5}, {"TAPES.LIB", 20, 5}}, "Herdsman.Exe",
                           "Herdsman._ML");
    if (!JournalKeepsToPlan(*journal, plan)) return 0;
    if (!SameFileName(journal->Archive, plan.Archive)) std::abort();
    for (const JournalEntry& file : journal->Files)
        if (FindJournalEntry(plan, file.Place, file.Name) == nullptr) std::abort();
    return 0;
}
