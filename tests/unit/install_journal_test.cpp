// The installation journal: what a run plans to stage, and the text that must come back exactly as written, or
// not at all, when the next run or the uninstaller reads it after a crash.
#include "payload/install_journal.h"

#include "payload/crc32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace {

// A journal of these lines with the checksum line that a writer would give it.
std::string Sealed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X",
                  static_cast<unsigned>(Crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))));
    return text + "crc " + crc + "\r\n";
}

std::vector<std::string> Listed(const InstallJournal& journal) {
    std::vector<std::string> listed;
    for (const JournalEntry& file : journal.Files)
        listed.push_back((file.Place == FilePlace::Help ? "H " : "D ") + file.Name);
    return listed;
}

TEST(InstallJournal, PlansTheMainProgramThenEveryWritableNameAndHelpFilesInBothPlaces) {
    const PayloadCatalogue catalogue = {
        {"UnInstal.Exe", 100, 10}, {"Herdsman.Hlp", 110, 10}, {"..\\ESCAPE.DAT", 120, 10},
        {"README.TXT", 130, 10},   {"readme.txt", 140, 10},   {"TAPES.LIB", 150, 10},
    };
    const InstallJournal journal = PlanInstallJournal(catalogue, "Herdsman.Exe", "Herdsman._ML");
    EXPECT_EQ(journal.State, JournalState::Staging);
    EXPECT_EQ(journal.Archive, "Herdsman._ML");
    // A name the name rule refuses is never written, and a name that resolves like an earlier one names its file.
    EXPECT_EQ(Listed(journal), (std::vector<std::string>{"D Herdsman.Exe", "D UnInstal.Exe", "H Herdsman.Hlp",
                                                         "D Herdsman.Hlp", "D README.TXT", "D TAPES.LIB"}));
}

TEST(InstallJournal, ComesBackExactlyAsWrittenInBothStates) {
    InstallJournal journal = PlanInstallJournal({{"HERDSMAN.HLP", 9, 1}, {"A B.TXT", 10, 0}}, "Herdsman.Exe", "H._ML");
    for (JournalEntry& file : journal.Files) file.Staged = true;
    for (const JournalState state : {JournalState::Staging, JournalState::Committing, JournalState::Removing}) {
        journal.State = state;
        const auto read = ParseJournal(SerialiseJournal(journal));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->State, state);
        EXPECT_EQ(read->Archive, "H._ML");
        EXPECT_EQ(Listed(*read), Listed(journal));
    }
}

// A journal is only acted on when it is whole and names nothing but bare file names in the two folders: one
// that is cut short, altered or forged could otherwise move files anywhere.
TEST(InstallJournal, ADamagedCutOrForgedJournalIsNotRead) {
    const std::string good = SerialiseJournal(PlanInstallJournal({{"README.TXT", 5, 1}}, "Herdsman.Exe", "H._ML"));
    ASSERT_TRUE(ParseJournal(good).has_value());
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(ParseJournal(good.substr(0, length)).has_value()) << "cut at " << length;

    struct Case {
        const char* why;
        std::string text;
    };
    std::string flipped = good;
    flipped[good.find("README")] = 'X';
    const std::vector<Case> cases = {
        {"a byte changed", flipped},
        {"something after the checksum", good + "D EXTRA.TXT\r\n"},
        {"another header", "HerdJournal 2" + good.substr(good.find("\r\n"))},
        {"no checksum line", "HerdJournal 1\r\nstate staging\r\narchive H._ML\r\nD README.TXT\r\n"},
        {"lower-case checksum", [] {
             std::string text = Sealed({"HerdJournal 1", "state staging", "archive H._ML"});
             for (char& c : text) c = c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c;
             return text;
         }()},
        {"an empty text", ""},
    };
    for (const Case& c : cases) EXPECT_FALSE(ParseJournal(c.text).has_value()) << c.why;
}

// Forged with a correct checksum: the rule that every name is bare holds whatever the checksum says.
TEST(InstallJournal, LinesThatAreNotBareNamesOrKnownRecordsAreRefusedEvenWithARightChecksum) {
    ASSERT_TRUE(ParseJournal(Sealed({"HerdJournal 1", "state commit", "archive H._ML", "H A.HLP"})).has_value());
    for (const std::string name : {"..\\..\\Windows\\System32\\X.DLL", "C:\\X.DLL", "SUB\\X.DLL", "CON", ""}) {
        EXPECT_FALSE(ParseJournal(Sealed({"HerdJournal 1", "state staging", "archive H._ML", "D " + name})).has_value())
            << name;
        EXPECT_FALSE(ParseJournal(Sealed({"HerdJournal 1", "state staging", "archive " + name})).has_value())
            << "archive " << name;
    }
    for (const std::string line : {"X README.TXT", "DREADME.TXT", "state done"}) {
        EXPECT_FALSE(ParseJournal(Sealed({"HerdJournal 1", "state staging", "archive H._ML", line})).has_value())
            << line;
    }
    EXPECT_FALSE(ParseJournal(Sealed({"HerdJournal 1", "state done", "archive H._ML"})).has_value());
    // No name longer than a catalogue name: nothing the installation writes has one.
    const std::string longest(kMaxNameLength, 'A');
    EXPECT_TRUE(ParseJournal(Sealed({"HerdJournal 1", "state commit", "archive H._ML", "D " + longest})).has_value());
    EXPECT_FALSE(
        ParseJournal(Sealed({"HerdJournal 1", "state commit", "archive H._ML", "D " + longest + "A"})).has_value());
    EXPECT_FALSE(ParseJournal(Sealed({"HerdJournal 1", "state commit", "archive " + longest + "A"})).has_value());
}

// A journal that parses is still only obeyed when the product's plan names everything in it: the same joined
// archive, and each file in the place the plan has it. The uninstaller's plan, made from the product's own list,
// obeys what the setup program's plan obeys.
TEST(InstallJournal, IsObeyedOnlyWhenThePlanNamesEverythingInIt) {
    const InstallJournal plan = PlanInstallJournal({{"README.TXT", 5, 1}, {"Herd.Hlp", 6, 1}, {"TAPES.LIB", 7, 1}},
                                                   "Herdsman.Exe", "Herdsman._ML");
    struct Case {
        const char* why;
        std::vector<std::string> lines;
        bool obeyed;
    };
    const std::vector<Case> cases = {
        {"the plan itself", {"archive Herdsman._ML", "D Herdsman.Exe", "H Herd.Hlp", "D Herd.Hlp", "D TAPES.LIB"}, true},
        {"a part of it, in other letter cases", {"archive HERDSMAN._ml", "D readme.txt"}, true},
        {"no files", {"archive Herdsman._ML"}, true},
        {"the archive names a data file", {"archive TAPES.LIB", "D README.TXT"}, false},
        {"a name the product does not have", {"archive Herdsman._ML", "D NOTES.TXT"}, false},
        {"a product file in the help folder", {"archive Herdsman._ML", "H README.TXT"}, false},
        {"the journal itself", {"archive Herdsman._ML", "D Herdsman.Exe.~jn"}, false},
    };
    const InstallJournal removal = PlanRemovalJournal(
        {{FilePlace::Destination, "Herdsman.Exe"}, {FilePlace::Destination, "README.TXT"},
         {FilePlace::Help, "Herd.Hlp"}, {FilePlace::Destination, "TAPES.LIB"}},
        "Herdsman._ML");
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"HerdJournal 1", "state commit"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const auto journal = ParseJournal(Sealed(lines));
        ASSERT_TRUE(journal.has_value()) << c.why;
        EXPECT_EQ(JournalKeepsToPlan(*journal, plan), c.obeyed) << c.why;
        EXPECT_EQ(JournalKeepsToPlan(*journal, removal), c.obeyed) << c.why << ", the uninstaller's plan";
    }
}

// The commit journal is the list of what the run staged and checked, and nothing more: settling finishes exactly
// those files.
TEST(InstallJournal, ACommitJournalListsTheStagedFilesOnly) {
    InstallJournal journal = PlanInstallJournal({{"README.TXT", 5, 1}, {"Herd.Hlp", 6, 1}}, "Herdsman.Exe", "H._ML");
    journal.State = JournalState::Committing;
    journal.Files[0].Staged = true;
    journal.Files[2].Staged = true;
    const auto read = ParseJournal(SerialiseJournal(journal));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(Listed(*read), (std::vector<std::string>{"D Herdsman.Exe", "H Herd.Hlp"}));
    for (const JournalEntry& file : read->Files) EXPECT_TRUE(file.Staged);
}

TEST(InstallJournal, StagedAsideAndJournalNamesStayBesideTheirTarget) {
    EXPECT_EQ(StagedName("README.TXT"), "README.TXT.~new");
    EXPECT_EQ(AsideName("README.TXT"), "README.TXT.~old");
    EXPECT_EQ(JournalName("Herdsman.Exe"), "Herdsman.Exe.~jn");
    EXPECT_EQ(JournalDraftName("Herdsman.Exe"), "Herdsman.Exe.~jd");
    EXPECT_EQ(kLongestWrittenName, 24u);
}

} // namespace
