// An installation over an earlier one is all or nothing, in whole runs of the real setup program: killed at
// moments spread over the assembly, the decoding, the split and the commit, then run again to the end (or
// followed by the uninstaller), it leaves one whole installation and no stray file; and a file that another
// program holds gets a question, whose Retry installs everything and whose Cancel keeps the earlier installation.
#include "tests/e2e/install_steps.h"
#include "tests/e2e/product_texts.h"
#include "tests/e2e/small_product.h"
#include "tests/e2e/uninstall_driver.h"
#include "tests/e2e/ui_driver.h"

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

void KillAt(long operation) {
    SetEnvironmentVariableA("HERD_KILL_AT", std::to_string(operation).c_str());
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
             return log.Halfway("write", log.Find("open", kProgram + ".~new"), log.Find("delete", "Herdsman._ML"));
         }},
        {"the decoded archive about to go, then the uninstaller",
         [](const OperationLog& log) { return log.Find("delete", "Herdsman._ML"); }, true},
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
        {"the first earlier file about to be set aside", [](const OperationLog& log) { return log.Find("move", kProgram); }},
        {"every earlier file aside, the commit about to be journalled",
         [](const OperationLog& log) { return log.Find("move", ".~jd", 2); }},
        {"committed, the first staged file about to take its name",
         [](const OperationLog& log) { return log.Find("move", kProgram + ".~new"); }},
        {"every file in place, the earlier ones about to go, then the uninstaller",
         [](const OperationLog& log) { return log.Find("delete", kProgram + ".~old"); }, true},
        {"everything done but the journal", [](const OperationLog& log) { return log.Find("delete", ".~jn", 1,
                                                                                           log.Find("move", ".~jd", 2)); }},
    });
}

// ---- a file that another program holds ----

// The earlier readme held open, without delete sharing, by another program (this one) during a reinstall: the
// question over the progress dialog names the file and why.
void ReinstallWhileTheReadmeIsHeld(int answer) {
    LayEarlierInstallation();
    HANDLE held = CreateFileA(InDestination("README.TXT").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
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

} // namespace
