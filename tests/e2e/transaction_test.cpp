// An installation over an earlier one is all or nothing, in whole runs of the real setup program: killed at
// moments spread over the assembly, the decoding, the split and the commit, then run again to the end (or
// followed by the uninstaller), it leaves one whole installation and no stray file; and a file that another
// program holds gets a question, whose Retry installs everything and whose Cancel keeps the earlier installation.
#include "tests/e2e/install_steps.h"
#include "tests/e2e/product_texts.h"
#include "tests/e2e/small_product.h"
#include "tests/e2e/uninstall_driver.h"
#include "tests/e2e/ui_driver.h"
#include "payload/install_journal.h"
#include "runtime/exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace e2e;

namespace {

// ---- the file operations of one run ----

// The small product's setup program lists its file operations in the file that HERD_FILE_OPERATIONS names
// (tests/e2e/kill_point_main.cpp): a line each, its number, its kind and the path it names.
struct Operation {
    std::string Kind;
    std::string Path;
};

class OperationLog {
public:
    explicit OperationLog(const std::string& text) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto first = line.find(' ');
            const auto second = line.find(' ', first + 1);
            if (first == std::string::npos || second == std::string::npos) continue;
            Operations_.push_back({line.substr(first + 1, second - first - 1), line.substr(second + 1)});
        }
    }

    std::size_t Size() const { return Operations_.size(); }

    // The number (from 1) of the nth operation of this kind, at or after `from`, whose path ends with `suffix`.
    long Find(const std::string& kind, const std::string& suffix, int nth = 1, long from = 1) const {
        for (std::size_t i = static_cast<std::size_t>(from - 1); i < Operations_.size(); ++i) {
            const Operation& op = Operations_[i];
            const bool ends = op.Path.size() >= suffix.size() &&
                              op.Path.compare(op.Path.size() - suffix.size(), suffix.size(), suffix) == 0;
            if (op.Kind == kind && ends && --nth == 0) return static_cast<long>(i + 1);
        }
        throw DriverError("no " + kind + " of ..." + suffix + " in the run's " + std::to_string(Size()) +
                          " file operations");
    }

    // The operation of this kind halfway between two others.
    long Halfway(const std::string& kind, long from, long to) const {
        std::vector<long> found;
        for (long i = from; i < to; ++i)
            if (Operations_[static_cast<std::size_t>(i - 1)].Kind == kind) found.push_back(i);
        if (found.empty()) throw DriverError("no " + kind + " between operations " + std::to_string(from) + " and " +
                                             std::to_string(to));
        return found[found.size() / 2];
    }

private:
    std::vector<Operation> Operations_;
};

// ---- the kill sweep ----

const std::string kProgram = "\\Herdsman.Exe";

struct Moment {
    const char* What;
    std::function<long(const OperationLog&)> Pick;
    bool UninstallAfter = false; // the uninstaller runs next, instead of the setup program
};

// A whole installation with its operations listed, over the earlier installation: the run to cut.
OperationLog CountOperations() {
    LayEarlierInstallation();
    const std::string log = JoinPath(MakeTempFolder("operations"), "operations.txt");
    SetEnvironmentVariableA("HERD_FILE_OPERATIONS", log.c_str());
    InstallSmallProduct();
    SetEnvironmentVariableA("HERD_FILE_OPERATIONS", nullptr);
    ExpectNewInstallation();
    return OperationLog(ReadFileBytes(log));
}

// Kills the run at the Nth operation, or (with 0) where HERD_KILL_ON says.
void KillAt(long operation) {
    if (operation > 0) SetEnvironmentVariableA("HERD_KILL_AT", std::to_string(operation).c_str());
    Process setup = StartSmallSetup();
    PassLicenceAndDestination(setup);
    const DWORD code = setup.WaitExit(kWorkTimeout);
    SetEnvironmentVariableA("HERD_KILL_AT", nullptr);
    ASSERT_EQ(code, 9u) << "the run did not end itself at operation " << operation;
}

void UninstallAndExpectNothingButTheUsersLibrary() {
    const UninstallRun run = RunUninstaller(InDestination("UnInstal.Exe"), kProduct);
    EXPECT_NE(run.DataQuestion.find("TAPES.LIB"), std::string::npos) << run.DataQuestion;
    EXPECT_NE(run.Report.find("has been removed"), std::string::npos) << run.Report;
    EXPECT_EQ(ListFolder(kDefaultDestination), std::vector<std::string>{"TAPES.LIB"});
    EXPECT_FALSE(FileExists(HelpFile()));
}

void SweepKills(const std::vector<Moment>& moments) {
    const OperationLog log = CountOperations();
    for (const Moment& moment : moments) {
        const long operation = moment.Pick(log);
        SCOPED_TRACE(std::string(moment.What) + ", operation " + std::to_string(operation) + " of " +
                     std::to_string(log.Size()));
        LayEarlierInstallation();
        KillAt(operation);
        if (testing::Test::HasFatalFailure()) return;
        if (moment.UninstallAfter) {
            UninstallAndExpectNothingButTheUsersLibrary();
        } else {
            InstallSmallProduct();
            ExpectNewInstallation();
        }
    }
}

TEST(KillSweep, DuringTheAssembly) {
    SweepKills({
        {"the journal being written", [](const OperationLog& log) { return log.Find("open", ".~jd") + 1; }},
        {"the journal's draft written, not yet in place", [](const OperationLog& log) { return log.Find("move", ".~jd"); }},
        {"the journal in place, the joined archive not yet made",
         [](const OperationLog& log) { return log.Find("open", "Herdsman._ML"); }},
        {"halfway through joining the volume",
         [](const OperationLog& log) {
             return log.Halfway("write", log.Find("open", "Herdsman._ML"), log.Find("open", kProgram + ".~new"));
         }},
    });
}

TEST(KillSweep, DuringTheDecoding) {
    SweepKills({
        {"the payload about to be made", [](const OperationLog& log) { return log.Find("open", kProgram + ".~new"); }},
        {"halfway through decoding",
         [](const OperationLog& log) {
             const long payload = log.Find("open", kProgram + ".~new");
             return log.Halfway("write", payload, log.Find("delete", "Herdsman._ML", 1, payload));
         }},
        {"the decoded archive about to go, then the uninstaller",
         [](const OperationLog& log) { return log.Find("delete", "Herdsman._ML", 1, log.Find("open", kProgram + ".~new")); },
         true},
    });
}

TEST(KillSweep, DuringTheSplit) {
    SweepKills({
        {"the first staged file about to be made",
         [](const OperationLog& log) { return log.Find("open", "UnInstal.Exe.~new"); }},
        {"halfway through the split, then the uninstaller",
         [](const OperationLog& log) {
             return log.Halfway("write", log.Find("open", "UnInstal.Exe.~new"), log.Find("set-end", ""));
         },
         true},
        {"the payload about to be cut to the main program", [](const OperationLog& log) { return log.Find("set-end", ""); }},
    });
}

TEST(KillSweep, DuringTheCommit) {
    SweepKills({
        {"the first earlier file about to be set aside",
         [](const OperationLog& log) { return log.Find("link", kProgram + ".~old"); }},
        {"between two set-asides", [](const OperationLog& log) { return log.Find("link", ".~old", 2); }},
        {"the commit's journal being written",
         [](const OperationLog& log) { return log.Find("open", ".~jd", 2) + 1; }},
        {"every earlier file aside, the commit about to be journalled",
         [](const OperationLog& log) { return log.Find("move", ".~jd", 2); }},
        {"committed, the first staged file about to take its name",
         [](const OperationLog& log) { return log.Find("move", kProgram + ".~new"); }},
        {"between two final renames", [](const OperationLog& log) { return log.Find("move", ".~new", 2); }},
        {"every file in place, the earlier ones about to go, then the uninstaller",
         [](const OperationLog& log) { return log.Find("delete", kProgram + ".~old"); }, true},
        {"everything done but the journal", [](const OperationLog& log) { return log.Find("delete", ".~jn", 1,
                                                                                           log.Find("move", ".~jd", 2)); }},
    });
}

// ---- a file that another program holds ----

// The earlier installation, its readme held open without delete sharing by another program (this one).
HANDLE LayEarlierInstallationWithTheReadmeHeld() {
    LayEarlierInstallation();
    return CreateFileA(InDestination("README.TXT").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// The readme held during a reinstall: the question over the progress dialog names the file and why.
void ReinstallWhileTheReadmeIsHeld(int answer) {
    HANDLE held = LayEarlierInstallationWithTheReadmeHeld();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Process setup = StartSmallSetup();
    PassLicenceAndDestination(setup);
    HWND progress = WaitForProgress(setup, kDecodingLabel);
    const MessageBoxInfo box = WaitForOwnedBox(setup, progress, kProduct, kWorkTimeout);
    // The destination as the dialog took it: its edit control turns typed letters into capitals.
    ExpectPlainBox(box,
                   Upper(kDefaultDestination) + "\\README.TXT cannot be written: it is in use by another program.\r\n\r\n"
                                                 "Close any program that uses it and choose Retry, or choose Cancel "
                                                 "to stop the installation and keep what was installed before.",
                   {IDCANCEL, IDRETRY});
    if (answer == IDRETRY) CloseHandle(held);
    Answer(box, answer);
    if (answer == IDRETRY) {
        FinishWithoutLaunch(setup);
        ExpectNewInstallation();
    } else {
        ExpectAbortAndCleanEnd(setup);
        CloseHandle(held);
        ExpectEarlierInstallation();
    }
}

TEST(HeldFile, RetryOnceTheOtherProgramLetGoInstallsEverything) { ReinstallWhileTheReadmeIsHeld(IDRETRY); }

TEST(HeldFile, CancelKeepsTheEarlierInstallation) { ReinstallWhileTheReadmeIsHeld(IDCANCEL); }

// ---- what else happens on the machine meanwhile ----

// While the question waits, every staged file is held: a scanner cannot delete one, and every product file stands
// under its own name. A second setup program and the uninstaller refuse to start; the run then completes byte for
// byte.
TEST(World, WhileTheQuestionWaitsNoStagedFileGoesAndNoSecondRunStarts) {
    HANDLE held = LayEarlierInstallationWithTheReadmeHeld();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Process setup = StartSmallSetup();
    PassLicenceAndDestination(setup);
    const MessageBoxInfo question = WaitForOwnedBox(setup, WaitForProgress(setup, kDecodingLabel), kProduct, kWorkTimeout);

    EXPECT_FALSE(DeleteFileA(InDestination("Herdsman.Exe.~new").c_str())) << "a staged file went from under the run";
    for (const char* name : {"Herdsman.Exe", "UnInstal.Exe", "README.TXT"})
        EXPECT_TRUE(FileExists(InDestination(name))) << name << " is missing while the question waits";

    Process second = StartSmallSetup();
    const MessageBoxInfo refused = WaitForMessageBox(second, kProduct);
    EXPECT_EQ(refused.Text, kAnotherRunText);
    Answer(refused, IDOK);
    EXPECT_EQ(second.WaitExit(), 0u);

    Process uninstaller = Process::Start(InDestination("UnInstal.Exe"));
    const MessageBoxInfo busy = WaitForMessageBox(uninstaller, kProduct + " Uninstall");
    EXPECT_NE(busy.Text.find("Another setup program or uninstaller of " + kProduct + " is running"), std::string::npos)
        << busy.Text;
    Answer(busy, IDOK);
    EXPECT_EQ(uninstaller.WaitExit(), 1u);

    CloseHandle(held);
    Answer(question, IDRETRY);
    FinishWithoutLaunch(setup);
    ExpectNewInstallation();
}

// A journal of this installer's format, sealed with its own checksum.
void PlantJournal(JournalState state, const std::string& archive, const std::vector<JournalEntry>& files) {
    InstallJournal journal;
    journal.State = state;
    journal.Archive = archive;
    journal.Files = files;
    for (JournalEntry& file : journal.Files) file.Staged = true; // what a commit journal lists
    WriteFileBytes(InDestination("Herdsman.Exe.~jn"), SerialiseJournal(journal));
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : ListFolder(folder)) files[name] = ReadFileBytes(JoinPath(folder, name));
    return files;
}

// The setup program reaches its assembly, says what is in the way and ends; nothing was changed.
void ExpectRefusedAtTheAssembly(const std::string& inTheWay, const std::string& reason) {
    Process setup = StartSmallSetup();
    PassLicenceAndDestination(setup);
    const MessageBoxInfo box = WaitForMessageBox(setup, kProduct, kWorkTimeout);
    EXPECT_EQ(box.Text, UnsettledText(Upper(kDefaultDestination) + "\\" + inTheWay, reason));
    Answer(box, IDOK);
    ExpectAbortAndCleanEnd(setup);
}

// A journal planted beside an installation by someone who may write its folder steers nothing: its archive names
// the user's data file, or it commits a name that is not the product's over the user's file. Both programs
// leave every file as it was and say why.
TEST(World, AJournalThatNamesWhatIsNotTheProductsIsReportedAndNotObeyed) {
    struct Case {
        const char* why;
        JournalState state;
        std::string archive;
        std::vector<JournalEntry> files;
    };
    const std::vector<Case> cases = {
        {"the archive names a data file", JournalState::Staging, "TAPES.LIB", {{FilePlace::Destination, "README.TXT"}}},
        {"a commit of a name the product lacks", JournalState::Committing, "Herdsman._ML",
         {{FilePlace::Destination, "NOTES.TXT"}, {FilePlace::Help, "HERDSMAN.HLP"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LayEarlierInstallation();
        WriteFileBytes(InDestination("NOTES.TXT"), "the user's notes");
        WriteFileBytes(InDestination("NOTES.TXT.~new"), "planted over the user's notes");
        PlantJournal(c.state, c.archive, c.files);
        const std::map<std::string, std::string> before = Snapshot(kDefaultDestination);

        ExpectRefusedAtTheAssembly("Herdsman.Exe.~jn", "it was not written by this setup program");
        EXPECT_EQ(Snapshot(kDefaultDestination), before);
        EXPECT_EQ(ReadFileBytes(HelpFile()), kEarlierHelp);

        const UninstallRun run = RunUninstaller(InDestination("UnInstal.Exe"), kProduct);
        EXPECT_NE(run.Report.find("was not written by the setup program"), std::string::npos) << run.Report;
        EXPECT_EQ(Snapshot(kDefaultDestination), before);
        DeleteFileA(InDestination("Herdsman.Exe.~jn").c_str());
        DeleteFileA(InDestination("NOTES.TXT").c_str());
        DeleteFileA(InDestination("NOTES.TXT.~new").c_str());
    }
}

// An interrupted run whose staged name is taken by a folder that holds something cannot be settled: the message
// says what is in the way, the next run tries again, and once the folder is gone it settles and installs.
TEST(World, AFolderInTheWayIsNamedAndTheRunAfterItsRemovalSucceeds) {
    LayEarlierInstallation();
    PlantJournal(JournalState::Staging, "Herdsman._ML",
                 {{FilePlace::Destination, "Herdsman.Exe"}, {FilePlace::Destination, "README.TXT"}});
    ASSERT_TRUE(CreateDirectoryA(InDestination("README.TXT.~new").c_str(), nullptr));
    const std::string inside = JoinPath(InDestination("README.TXT.~new"), "notes.txt");
    WriteFileBytes(inside, "someone's notes");
    for (int run = 0; run < 2; ++run) ExpectRefusedAtTheAssembly("README.TXT.~new", kPlantedNameReason);
    ASSERT_TRUE(DeleteFileA(inside.c_str()));
    ASSERT_TRUE(RemoveDirectoryA(InDestination("README.TXT.~new").c_str()));
    InstallSmallProduct();
    ExpectNewInstallation();
}

// A run killed in one folder is settled by the next run, which installs into another one.
TEST(World, ARunKilledInOneFolderIsSettledByTheNextIntoAnother) {
    const std::string other = "C:\\Herd Elsewhere";
    LayEarlierInstallation();
    SetEnvironmentVariableA("HERD_KILL_ON", "link Herdsman.Exe.~old 1");
    Process killed = StartSmallSetup();
    PassLicenceAndDestination(killed);
    EXPECT_EQ(killed.WaitExit(kWorkTimeout), 9u);
    SetEnvironmentVariableA("HERD_KILL_ON", nullptr);
    ASSERT_TRUE(FileExists(InDestination("Herdsman.Exe.~jn"))) << "the killed run left no journal";

    Process setup = StartSmallSetup();
    PassLicenceAndDestination(setup, other);
    FinishWithoutLaunch(setup);
    // The help folder is the product's: the new run's help file is there.
    ExpectFolderHolds(kDefaultDestination, EarlierFiles(), "the earlier installation's");
    EXPECT_EQ(ReadFileBytes(JoinPath(other, "README.TXT")), NewFiles().at("README.TXT"));
}

// Settling is itself cut off, at the start of the next run and during a Cancel's roll-back; the run after each
// finishes the job.
TEST(KillSweep, DuringARecoveryAndARollBack) {
    LayEarlierInstallation();
    SetEnvironmentVariableA("HERD_KILL_ON", "move README.TXT.~new 1");
    KillAt(0);
    // The next run settles at its start, before the licence: killed at its first rename there.
    SetEnvironmentVariableA("HERD_KILL_ON", "move .~new 1");
    Process recovering = StartSmallSetup();
    EXPECT_EQ(recovering.WaitExit(kWorkTimeout), 9u);
    SetEnvironmentVariableA("HERD_KILL_ON", nullptr);
    InstallSmallProduct();
    ExpectNewInstallation();

    // Cancel at the held-file question, killed while the staged files go.
    LayEarlierInstallation();
    HANDLE held = CreateFileA(InDestination("README.TXT").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // The first two deletes clear the name: at the start of the run, and as the split makes the file new.
    SetEnvironmentVariableA("HERD_KILL_ON", "delete UnInstal.Exe.~new 3");
    Process cancelled = StartSmallSetup();
    PassLicenceAndDestination(cancelled);
    Answer(WaitForOwnedBox(cancelled, WaitForProgress(cancelled, kDecodingLabel), kProduct, kWorkTimeout), IDCANCEL);
    EXPECT_EQ(cancelled.WaitExit(kWorkTimeout), 9u);
    SetEnvironmentVariableA("HERD_KILL_ON", nullptr);
    CloseHandle(held);
    for (const char* name : {"Herdsman.Exe", "UnInstal.Exe", "README.TXT"})
        EXPECT_TRUE(FileExists(InDestination(name))) << name << " is missing after the killed roll-back";
    InstallSmallProduct();
    ExpectNewInstallation();
}

// ---- the uninstaller, killed ----

// The program that the product's uninstall entry starts; empty without an entry.
std::string UninstallEntryProgram() {
    const std::optional<std::string> command = RegistryString(
        HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + kProduct, "UnInstallString");
    if (!command) return {};
    std::string program = *command;
    if (program.size() >= 2 && program.front() == '"') program = program.substr(1, program.find('"', 1) - 1);
    return program;
}

// Whatever moment the uninstaller's removal is killed at, the uninstall entry names an uninstaller that exists,
// and running what is there again (the uninstaller, or where it is gone the setup program) finishes the job.
TEST(KillSweep, TheUninstallersRemoval) {
    struct RemovalMoment {
        const char* What;
        const char* KillOn;
    };
    const std::vector<RemovalMoment> moments = {
        {"its journal being written", "open Herdsman.Exe.~jd 2"}, // the first looks for a draft left behind
        {"its journal in place", "delete Herdsman.Exe.~new 1"},
        {"the main program about to go", "delete \\Herdsman.Exe 1"},
        {"between two product files", "delete README.TXT 1"},
        {"the help file about to go", "delete HERDSMAN.HLP 1"},
        {"the uninstaller about to go, its entry gone", "delete UnInstal.Exe 1"},
        {"everything gone but the journal", "delete Herdsman.Exe.~jn 1"},
    };
    const std::string mark = JoinPath(MakeTempFolder("uninstaller-kill"), "killed");
    SetEnvironmentVariableA("HERD_KILL_MARK", mark.c_str());
    for (const RemovalMoment& moment : moments) {
        SCOPED_TRACE(moment.What);
        InstallSmallProduct();
        SetEnvironmentVariableA("HERD_KILL_ON", moment.KillOn);
        Process uninstaller = Process::Start(InDestination("UnInstal.Exe"));
        Answer(WaitForMessageBox(uninstaller, kProduct + " Uninstall"), IDYES);
        const MessageBoxInfo data = ReadMessageBox(WaitForWindowAnywhere("#32770", kProduct + " Uninstall", Millis{30000}));
        Answer(data, IDNO);
        // The copy ends itself at the moment: it says so by its mark, and has gone a moment later.
        for (int wait = 0; wait < 300 && !FileExists(mark); ++wait) Sleep(100);
        ASSERT_TRUE(FileExists(mark)) << "the uninstaller did not reach the moment";
        DeleteFileA(mark.c_str());
        Sleep(1000);
        SetEnvironmentVariableA("HERD_KILL_ON", nullptr);
        const std::string entry = UninstallEntryProgram();
        if (!entry.empty()) {
            EXPECT_TRUE(FileExists(entry)) << "the entry names a missing uninstaller: " << entry;
        }
        if (FileExists(InDestination("UnInstal.Exe"))) {
            UninstallAndExpectNothingButTheUsersLibrary();
        } else {
            // Only the journal is left: the setup program finishes the removal before it installs anew.
            InstallSmallProduct();
            EXPECT_FALSE(FileExists(InDestination("Herdsman.Exe.~jn")));
            ExpectSameBytes(InDestination("UnInstal.Exe"), Artifact("small_uninstal_exe"));
            UninstallAndExpectNothingButTheUsersLibrary();
        }
    }
}

} // namespace
