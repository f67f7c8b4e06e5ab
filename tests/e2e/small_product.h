#pragma once
// The small product of the all-or-nothing scenarios (tests/e2e/products/small.toml) and the earlier
// installation that they install it over: what a user has before, what the product brings, and checks of
// each, byte for byte and with nothing else beside them.
#include "tests/e2e/install_steps.h"
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace e2e {

// The earlier installation: another main program and readme, the sample product's uninstaller, the user's
// library (which no installation touches) and an earlier help file.
inline std::map<std::string, std::string> EarlierFiles() {
    return {{"Herdsman.Exe", "the earlier installation's main program"},
            {"README.TXT", "the earlier readme"},
            {"TAPES.LIB", "the user's tape library"},
            {"UnInstal.Exe", ReadFileBytes(Artifact("uninstal_exe"))}};
}
inline const std::string kEarlierHelp = "the earlier help";

inline std::string HelpFile() { return JoinPath(HelpFolder(), "HERDSMAN.HLP"); }

// Empties the destination (and the help file), then lays the earlier installation out.
inline void LayEarlierInstallation() {
    CreateDirectoryA(kDefaultDestination.c_str(), nullptr);
    for (const std::string& name : ListFolder(kDefaultDestination)) {
        const std::string path = InDestination(name);
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
    CreateDirectoryA(HelpFolder().c_str(), nullptr);
    for (const auto& [name, bytes] : EarlierFiles()) WriteFileBytes(InDestination(name), bytes);
    WriteFileBytes(HelpFile(), kEarlierHelp);
}

inline void ExpectEarlierInstallation() {
    ExpectFolderHolds(kDefaultDestination, EarlierFiles(), "the earlier installation's");
    EXPECT_TRUE(FileExists(HelpFile()) && ReadFileBytes(HelpFile()) == kEarlierHelp) << "the earlier help file";
}

inline std::map<std::string, std::string> NewFiles() {
    const std::string product = Artifact("product");
    return {{"Herdsman.Exe", ReadFileBytes(JoinPath(Artifact("triple_files"), "MAIN.BIN"))},
            {"README.TXT", ReadFileBytes(JoinPath(product, "README.TXT"))},
            {"TAPES.LIB", "the user's tape library"},
            {"UnInstal.Exe", ReadFileBytes(Artifact("small_uninstal_exe"))}};
}

inline void ExpectNewInstallation() {
    ExpectFolderHolds(kDefaultDestination, NewFiles(), "the new installation's");
    EXPECT_TRUE(FileExists(HelpFile()) &&
                ReadFileBytes(HelpFile()) == ReadFileBytes(JoinPath(Artifact("product"), "HERDSMAN.HLP")))
        << "the new help file";
}

// From a copy of the disk, made once: the setup program opens its volume for writing too (a write-protected disk
// is refused), which the build's own folder may not allow the user a scenario runs as.
inline Process StartSmallSetup() {
    static const std::string disk = StageDisk("small", 1);
    return StartSetup(disk);
}

// A whole installation of the small product: licence, destination, group, No to the final question.
inline void InstallSmallProduct() {
    Process setup = StartSmallSetup();
    PassLicenceAndDestination(setup);
    FinishWithoutLaunch(setup);
}

} // namespace e2e
