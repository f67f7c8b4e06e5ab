// Faults that must never end in "successfully installed": a cut or flipped disk, a disk of another build, a
// stream that ends early, a full disk, a setup program without its catalogue. Each scenario shows what the user
// sees, and that what is left installed is either nothing or exactly the product, byte for byte.
#include "tests/e2e/install_steps.h"
#include "tests/e2e/product_texts.h"
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace e2e;

namespace {

const std::string kUninstallKey = "Software\\microsoft\\windows\\currentversion\\uninstall\\TapeHerdsman";

std::string VolumeIn(const std::string& distKey, int disk) {
    // Appended, not "literal" + number: the i686 compiler's restrict warning misreads that concatenation.
    const std::string number = std::to_string(disk);
    std::string folder = "disk";
    folder += number;
    std::string name = "Herdsman.00";
    name += number;
    return JoinPath(JoinPath(Artifact(distKey), folder), name);
}

// The box that a progress dialog shows over itself: owned by it, captioned with the product, no icon.
MessageBoxInfo WaitForBoxOver(const Process& setup, const std::string& label, const std::string& text,
                              const std::vector<int>& buttons) {
    HWND progress = WaitForProgress(setup, label);
    const MessageBoxInfo box = WaitForOwnedBox(setup, progress, kProduct, kWorkTimeout);
    ExpectPlainBox(box, text, buttons);
    return box;
}

// Nothing of the product is left where it would have been installed, and nothing claims it is installed.
void ExpectNothingInstalled() {
    if (FolderExists(kDefaultDestination)) {
        EXPECT_EQ(ListFolder(kDefaultDestination), std::vector<std::string>{}) << kDefaultDestination;
    }
    EXPECT_FALSE(FileExists(JoinPath(HelpFolder(), "HERDSMAN.HLP")));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

void ExpectTheTripleInstalled() {
    ExpectTheTripleFilesInstalled();
    EXPECT_EQ(ListFolder(kDefaultDestination), (std::vector<std::string>{"Herdsman.Exe", "TRIPLE.DAT", "TRIPLE.DLL"}));
}

// ---- damaged and foreign disks ----

// A first disk cut to three quarters of its length. With the check data of its pack the assembly refuses it;
// under a configuration made without a pack (no check data) the cut disk is joined, and decoding finds the
// stream ending early instead of writing zero bits out to the decoded size.
TEST(Faults, ACutFirstDiskIsRefusedAndNothingIsInstalled) {
    struct Case {
        const char* setup; // "" for the disk set's own
        const std::string& label;
        const std::string& text;
    };
    for (const Case& c : {Case{"", kAssemblyLabel, kBadFirstDiskText}, Case{"unchecked", kDecodingLabel,
                                                                              kArchiveCutShortText}}) {
        SCOPED_TRACE(c.text);
        const std::string disk = StageDisk("dist", 1);
        if (*c.setup != '\0') CopyFileTo(JoinPath(Artifact(c.setup), "SETUP.EXE"), disk);
        const std::string volume = ReadFileBytes(VolumeIn("dist", 1));
        WriteFileBytes(JoinPath(disk, "Herdsman.001"), volume.substr(0, volume.size() * 3 / 4));
        Process setup = StartSetup(disk);
        PassLicenceAndDestination(setup);
        Answer(WaitForBoxOver(setup, c.label, c.text, {IDOK}), IDOK);
        ExpectAbortAndCleanEnd(setup);
        ExpectNothingInstalled();
    }
}

TEST(Faults, AFlippedSecondDiskIsAskedForAgainAndTheRightOneInstallsExactlyTheProduct) {
    const std::string folder = StageDisk("triple", 1);
    std::string damaged = ReadFileBytes(VolumeIn("triple", 2));
    // Sixteen bytes flipped in the middle: same name, same length, other bytes.
    for (std::size_t i = 0; i < 16; ++i) damaged[damaged.size() / 2 + i * 7] ^= 0x5A;
    WriteFileBytes(JoinPath(folder, "Herdsman.002"), damaged);
    CopyFileTo(VolumeIn("triple", 3), folder);

    Process setup = StartSetup(folder);
    PassLicenceAndDestination(setup);
    const MessageBoxInfo refused = WaitForBoxOver(setup, kAssemblyLabel, kBadSecondDiskText, {IDOK, IDCANCEL});
    // The wrong disk added nothing to the joined archive: it holds volume 1 alone while the user swaps.
    EXPECT_EQ(ReadFileBytes(InDestination("Herdsman._ML")), ReadFileBytes(VolumeIn("triple", 1)));
    CopyFileTo(VolumeIn("triple", 2), folder);
    Answer(refused, IDOK);

    FinishWithoutLaunch(setup);
    ExpectTheTripleInstalled();
}

TEST(Faults, ASecondDiskOfAnotherBuildIsRefusedAndCancelStops) {
    const std::string folder = StageDisk("triple", 1);
    CopyFileTo(VolumeIn("triple_rebuilt", 2), folder);
    CopyFileTo(VolumeIn("triple", 3), folder);
    Process setup = StartSetup(folder);
    PassLicenceAndDestination(setup);
    Answer(WaitForBoxOver(setup, kAssemblyLabel, kBadSecondDiskText, {IDOK, IDCANCEL}), IDOK);
    // OK with the same foreign disk still there: refused again; Cancel gives up.
    Answer(WaitForBoxOver(setup, kAssemblyLabel, kBadSecondDiskText, {IDOK, IDCANCEL}), IDCANCEL);
    ExpectAbortAndCleanEnd(setup);
    ExpectNothingInstalled();
}

// ---- a setup program that lost its catalogue ----

TEST(Faults, ASetupProgramWithoutItsTrailerSaysItIsDamagedAndInstallsNothing) {
    const std::string disk = StageDisk("dist", 1);
    CopyFileTo(JoinPath(Artifact("unsealed"), "SETUP.EXE"), disk);
    Process setup = StartSetup(disk);
    PassLicenceAndDestination(setup);
    Answer(WaitForBoxOver(setup, kAssemblyLabel, kDamagedSetupText, {IDOK}), IDOK);
    ExpectAbortAndCleanEnd(setup);
    ExpectNothingInstalled();
}

// ---- a full disk ----

// The destination on the scenario's own small tmpfs (tests/e2e/small-disk-run.sh), holding an earlier
// installation, filled by a ballast file until only `room` bytes are free: too little for the decoded payload
// beside the joined archive, or room for both but not for the split files beside the payload. Either way the run
// ends with the fatal "Disk full" report before anything is reported as installed, and the earlier installation
// is there again byte for byte, with nothing of the failed run beside it.
TEST(Faults, AFullDiskEndsWithTheDiskFullReportAndNoSuccess) {
    const char* mount = std::getenv("HERD_SMALL_DISK");
    if (mount == nullptr || *mount == '\0')
        GTEST_SKIP() << "no small tmpfs was mounted for this run (small-disk-run.sh needs mount rights)";
    struct Case {
        const char* phase;
        ULONGLONG room;
    };
    // The sizes differ from build to build (the product's programs are built for each architecture): the
    // joined archive is the one volume, the decoded payload's length ends the trailer, and the split files are
    // what follows the main program, whose length is the first entry's offset.
    const std::string image = ReadFileBytes(JoinPath(JoinPath(Artifact("dist"), "disk1"), "SETUP.EXE"));
    const auto int32At = [&](std::size_t at) {
        return static_cast<ULONGLONG>(static_cast<unsigned char>(image[at])) |
               static_cast<ULONGLONG>(static_cast<unsigned char>(image[at + 1])) << 8 |
               static_cast<ULONGLONG>(static_cast<unsigned char>(image[at + 2])) << 16 |
               static_cast<ULONGLONG>(static_cast<unsigned char>(image[at + 3])) << 24;
    };
    const std::size_t count = static_cast<unsigned char>(image[image.size() - 5]);
    const ULONGLONG archive = ReadFileBytes(VolumeIn("dist", 1)).size();
    const ULONGLONG payload = int32At(image.size() - 4);
    const ULONGLONG split = payload - int32At(image.size() - 5 - 28 * count + 20);
    // Decoding needs the archive and the payload side by side, the split the payload and the split files.
    ASSERT_LT(archive, split) << "the full-disk cases need split files larger than the archive";
    const ULONGLONG decodingRoom = archive + payload / 2;
    const ULONGLONG splittingRoom = payload + (archive + split) / 2;
    const auto freeSpace = [&] {
        ULARGE_INTEGER free{};
        EXPECT_TRUE(GetDiskFreeSpaceExA((WindowsPath(mount) + "\\").c_str(), &free, nullptr, nullptr));
        return free.QuadPart;
    };
    // Folders take no space on a tmpfs: this is what every case starts from.
    const ULONGLONG emptyDisk = freeSpace();
    for (const Case& c : {Case{"decoding", decodingRoom}, Case{"splitting", splittingRoom}}) {
        SCOPED_TRACE(c.phase);
        const std::string root = WindowsPath(std::string(mount) + "/" + c.phase);
        ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr)) << root;
        // Every case fills the disk from empty: the case before deleted its files, but a host file system has a
        // file's space back only when the last process that held it has gone, which may trail the end that
        // Windows reports. A ballast measured before then would leave room enough to install.
        WaitUntil([&] { return freeSpace() == emptyDisk; }, "the small disk to be empty again", kWorkTimeout);
        const std::string destination = JoinPath(root, "TapeHerdsman");
        ASSERT_TRUE(CreateDirectoryA(destination.c_str(), nullptr)) << destination;
        const std::map<std::string, std::string> earlier = {
            {"Herdsman.Exe", "the earlier main program"}, {"README.TXT", "the earlier readme"},
            {"TAPES.LIB", "the user's tape library"}, {"UnInstal.Exe", "the earlier uninstaller"}};
        for (const auto& [name, bytes] : earlier) WriteFileBytes(JoinPath(destination, name), bytes);
        ASSERT_GT(freeSpace(), c.room) << "the small disk is too small for this case";
        WriteFileBytes(JoinPath(root, "ballast"), std::string(freeSpace() - c.room, '\0'));
        ASSERT_LE(freeSpace(), c.room) << "the ballast did not fill the disk";

        Process setup = StartSetup(StageDisk("dist", 1));
        PassLicenceAndDestination(setup, destination);
        MessageBoxInfo report;
        try {
            report = WaitForMessageBox(setup, "Application Error", kWorkTimeout);
        } catch (const DriverError& error) {
            FAIL() << error.what() << "; the small disk has " << freeSpace() << " bytes free (the case's room: " << c.room
                   << "; archive " << archive << ", payload " << payload << ", split files " << split << ")";
        }
        EXPECT_TRUE(std::regex_match(
            report.Text, std::regex("Exception EInOutError in module SETUP\\.EXE at [0-9A-Fa-f]+\\.\nDisk full\\.")))
            << report.Text;
        Answer(report, IDOK);
        EXPECT_EQ(setup.WaitExit(), 1u);
        ExpectFolderHolds(destination, earlier, "the earlier installation's, with nothing of the failed run");
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
        DeleteFileA(JoinPath(root, "ballast").c_str());
        for (const std::string& name : ListFolder(destination)) DeleteFileA(JoinPath(destination, name).c_str());
    }
}

} // namespace
