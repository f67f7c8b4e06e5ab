// Names planted by a user who may write the destination or the help folder, under the names that the elevated
// setup program and uninstaller use for their own files: second names (hard links) of files elsewhere that the
// user could not change, planted before a run or swapped in while it works. Whatever is planted, every such file
// keeps its bytes and its attributes; a run either installs or removes the product whole, or stops naming what is
// in the way with the earlier installation as it was.
#include "tests/e2e/install_steps.h"
#include "tests/e2e/product_texts.h"
#include "tests/e2e/small_product.h"
#include "tests/e2e/uninstall_driver.h"
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace e2e;

namespace {

// Outside the destination: files that the planted names are second names of.
const std::string kVictims = "C:\\Victims";

struct Planted {
    std::string Folder;
    std::string Name;
};

// Every name either program makes, moves or deletes for itself beside the product's files.
std::vector<Planted> TemporaryNames() {
    std::vector<Planted> names;
    for (const char* file : {"Herdsman.Exe", "README.TXT", "UnInstal.Exe"})
        for (const char* suffix : {".~new", ".~old"}) names.push_back({kDefaultDestination, std::string(file) + suffix});
    // A data file is staged where the user has none, and never set aside.
    names.push_back({kDefaultDestination, "TAPES.LIB.~new"});
    for (const char* suffix : {".~new", ".~old"}) names.push_back({HelpFolder(), std::string("HERDSMAN.HLP") + suffix});
    for (const char* name : {"Herdsman.Exe.~jn", "Herdsman.Exe.~jd", "Herdsman._ML"})
        names.push_back({kDefaultDestination, name});
    return names;
}

struct Victim {
    std::string Bytes;
    DWORD Attributes;
};

std::string VictimPath(const Planted& name) { return JoinPath(kVictims, name.Name + ".victim"); }

// A victim for every name, and under the name a second name of it. Returns each victim as it was.
std::map<std::string, Victim> PlantHardLinks(const std::vector<Planted>& names, DWORD attributes = FILE_ATTRIBUTE_ARCHIVE) {
    CreateDirectoryA(kVictims.c_str(), nullptr);
    std::map<std::string, Victim> victims;
    for (const Planted& name : names) {
        const std::string victim = VictimPath(name);
        SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteFileBytes(victim, "a file elsewhere that " + name.Name + " was made to stand for");
        SetFileAttributesA(victim.c_str(), attributes);
        const std::string planted = JoinPath(name.Folder, name.Name);
        DeleteFileA(planted.c_str());
        EXPECT_TRUE(CreateHardLinkA(planted.c_str(), victim.c_str(), nullptr)) << "planting " << planted;
        victims[victim] = {ReadFileBytes(victim), GetFileAttributesA(victim.c_str())};
    }
    return victims;
}

void ExpectVictimsUntouched(const std::map<std::string, Victim>& victims) {
    for (const auto& [path, before] : victims) {
        EXPECT_TRUE(FileExists(path)) << path << " is gone";
        EXPECT_TRUE(ReadFileBytes(path) == before.Bytes) << path << " was written";
        EXPECT_EQ(GetFileAttributesA(path.c_str()), before.Attributes) << path << "'s attributes changed";
    }
}

void ClearVictims() {
    for (const std::string& name : ListFolder(kVictims)) {
        const std::string path = JoinPath(kVictims, name);
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

// Planted before a reinstall and again before a removal: each run goes through, the product is installed whole and
// then removed whole, and nothing that a planted name stood for changed.
TEST(PlantedNames, BeforeAReinstallAndBeforeARemovalNothingElsewhereChanges) {
    LayEarlierInstallation();
    std::map<std::string, Victim> victims = PlantHardLinks(TemporaryNames());
    InstallSmallProduct();
    ExpectNewInstallation();
    ExpectVictimsUntouched(victims);

    victims = PlantHardLinks(TemporaryNames());
    const UninstallRun run = RunUninstaller(InDestination("UnInstal.Exe"), kProduct);
    EXPECT_NE(run.Report.find("has been removed"), std::string::npos) << run.Report;
    EXPECT_FALSE(FileExists(InDestination("Herdsman.Exe")));
    EXPECT_FALSE(FileExists(HelpFile()));
    ExpectVictimsUntouched(victims);
    ClearVictims();
}

// A read-only file that a planted set-aside stands for cannot lose its name's attribute to the run: the run stops
// before anything is changed, names the set-aside and says why, and the earlier installation stays.
TEST(PlantedNames, AReadOnlyFileBehindASetAsideStopsTheRunAndKeepsItsAttribute) {
    LayEarlierInstallation();
    const std::map<std::string, Victim> victims =
        PlantHardLinks({{kDefaultDestination, "README.TXT.~old"}}, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    Process setup = StartSmallSetup();
    PassLicenceAndDestination(setup);
    const MessageBoxInfo box = WaitForMessageBox(setup, kProduct, kWorkTimeout);
    EXPECT_EQ(box.Text, UnsettledText(Upper(kDefaultDestination) + "\\README.TXT.~old", kPlantedNameReason));
    Answer(box, IDOK);
    ExpectAbortAndCleanEnd(setup);
    ExpectVictimsUntouched(victims);
    SetFileAttributesA(InDestination("README.TXT.~old").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(InDestination("README.TXT.~old").c_str());
    ExpectEarlierInstallation();
    ClearVictims();
}

// A name swapped for a second name of another file while the run works, right before the run opens it again: the
// run asks, names the file and says why; Cancel keeps the earlier installation, and the other file is untouched.
TEST(PlantedNames, ANameSwappedWhileTheRunWorksIsNotWrittenNorCommitted) {
    struct Moment {
        const char* What;
        const char* OpenOf; // the kind and path ending of the operation, and which one
        std::string Name;
    };
    const std::vector<Moment> moments = {
        {"the joined archive, before the decoding", "open Herdsman._ML 2", "Herdsman._ML"},
        {"the decoded payload, before the split", "open Herdsman.Exe.~new 2", "Herdsman.Exe.~new"},
        {"a staged file, at the commit", "open README.TXT.~new 2", "README.TXT.~new"},
    };
    CreateDirectoryA(kVictims.c_str(), nullptr);
    const std::string victim = JoinPath(kVictims, "document.victim");
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.What);
        LayEarlierInstallation();
        WriteFileBytes(victim, "a document of someone else's");
        const std::map<std::string, Victim> victims = {
            {victim, {ReadFileBytes(victim), GetFileAttributesA(victim.c_str())}}};
        SetEnvironmentVariableA("HERD_PLANT_ON", (std::string(moment.OpenOf) + " " + victim).c_str());
        Process setup = StartSmallSetup();
        PassLicenceAndDestination(setup);
        const MessageBoxInfo question = WaitForMessageBox(setup, kProduct, kWorkTimeout);
        SetEnvironmentVariableA("HERD_PLANT_ON", nullptr);
        EXPECT_EQ(question.Text, Upper(kDefaultDestination) + "\\" + moment.Name + " cannot be written: " +
                                     kPlantedNameReason +
                                     ".\r\n\r\nClose any program that uses it and choose Retry, or choose Cancel to "
                                     "stop the installation and keep what was installed before.");
        Answer(question, IDCANCEL);
        ExpectAbortAndCleanEnd(setup);
        ExpectEarlierInstallation();
        ExpectVictimsUntouched(victims);
    }
    ClearVictims();
}

} // namespace
