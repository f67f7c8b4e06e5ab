// Installing over an earlier installation, as its user and the file system see it: a run stopped before
// its files are in place (at the prompt for disk 2, during assembly, during decoding) leaves the earlier
// installation byte for byte; and catalogue names that Windows would alter, or open as devices, reach
// neither a file nor a device while the rest of the product installs.
#include "payload/catalogue_format.h"
#include "payload/crc32.h"
#include "tests/e2e/install_steps.h"
#include "tests/e2e/product_texts.h"
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace e2e;

namespace {

const std::string kMainProgram = "Herdsman.Exe";

// The size in the folder's listing: the setup program holds the decoded payload open for itself alone.
std::int64_t ListedSize(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return -1;
    FindClose(search);
    return static_cast<std::int64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
}

// ---- an aborted reinstall ----

// Another version of the product, installed earlier, with a main program far shorter than this one's.
const std::map<std::string, std::string> kEarlierInstallation = {
    {kMainProgram, "the earlier installation's main program"},
    {"UnInstal.Exe", "the earlier uninstaller"},
    {"README.TXT", "the earlier readme"},
    {"TAPES.LIB", "the user's tape library"},
};

// Installs the disk set over the earlier installation, stops the run with `stop`, and expects the abort
// message and the earlier installation exactly as it was: nothing deleted, nothing changed, nothing added.
void ExpectAbortKeepsTheEarlierInstallation(const std::string& distKey, const std::function<void(Process&)>& stop) {
    CreateDirectoryA(kDefaultDestination.c_str(), nullptr);
    for (const auto& [name, bytes] : kEarlierInstallation) WriteFileBytes(InDestination(name), bytes);

    Process setup = StartSetup(StageDisk(distKey, 1));
    PassLicenceAndDestination(setup);
    stop(setup);
    ExpectAbortAndCleanEnd(setup);

    ExpectFolderHolds(kDefaultDestination, kEarlierInstallation);
}

TEST(Reinstall, GivingUpAtTheSecondDiskKeepsTheEarlierInstallation) {
    ExpectAbortKeepsTheEarlierInstallation("triple", [](Process& setup) {
        HWND assembly = WaitForProgress(setup, kAssemblyLabel);
        const MessageBoxInfo prompt = WaitForOwnedBox(setup, assembly, kProduct);
        EXPECT_EQ(prompt.Text, "Please Insert Disk number 2");
        Answer(prompt, IDCANCEL);
    });
}

TEST(Reinstall, TerminationDuringAssemblyKeepsTheEarlierInstallation) {
    ExpectAbortKeepsTheEarlierInstallation("dist", [](Process& setup) {
        CancelAssemblyAsSoonAsItAppears(setup);
        AnswerConfirmation(setup, IDYES);
    });
}

TEST(Reinstall, TerminationDuringDecodingKeepsTheEarlierInstallation) {
    ExpectAbortKeepsTheEarlierInstallation("dist", [](Process& setup) {
        HWND decoding = WaitForProgress(setup, kDecodingLabel);
        PressButton(decoding, IDCANCEL);
        WaitForMessageBox(setup, "Exit " + kProduct);
        // The decoding has begun, beside the earlier main program: its name still holds the earlier file.
        EXPECT_GE(ListedSize(InDestination(kMainProgram + ".~new")), 0) << "no staged payload";
        EXPECT_EQ(ListedSize(InDestination(kMainProgram)),
                  static_cast<std::int64_t>(kEarlierInstallation.at(kMainProgram).size()));
        AnswerConfirmation(setup, IDYES);
    });
}

// ---- names that Windows would alter or open as devices ----

// Gives the FORGED entries of a staged setup program's catalogue the names given, in order, with the
// installer's own trailer format; everything else stays as herdpack wrote it.
void ForgeCatalogueNames(const std::string& setupPath, const std::vector<std::string>& names) {
    const std::string file = ReadFileBytes(setupPath);
    const std::vector<std::uint8_t> bytes(file.begin(), file.end());
    Trailer trailer;
    std::string error;
    ASSERT_TRUE(ParseTrailer(bytes, &trailer, &error)) << error;
    std::size_t next = 0;
    for (CatalogueEntry& entry : trailer.Catalogue) {
        if (entry.Name.rfind("FORGED", 0) != 0) continue;
        ASSERT_LT(next, names.size()) << "more FORGED entries than names";
        entry.Name = names[next++];
    }
    ASSERT_EQ(next, names.size()) << "fewer FORGED entries than names";
    std::vector<std::uint8_t> forged;
    ASSERT_TRUE(SerialiseTrailer(trailer.Catalogue, trailer.DecodedSize, &forged, &error)) << error;
    // The program knows its catalogue's checksum, behind the decoded size and the entry count: the forged
    // catalogue's takes its place, so that only the names differ.
    std::string image = file.substr(0, trailer.Start);
    const auto le = [](std::uint32_t value) {
        std::string out(4, '\0');
        for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
        return out;
    };
    const std::string known = le(static_cast<std::uint32_t>(trailer.DecodedSize)) +
                              le(static_cast<std::uint32_t>(trailer.Catalogue.size())) +
                              le(Crc32(std::span(bytes).subspan(trailer.Start)));
    const std::size_t at = image.find(known);
    ASSERT_NE(at, std::string::npos) << "the program's record of its catalogue";
    image.replace(at + 8, 4, le(Crc32(forged)));
    // That record lives in the program's record block, whose own checksum covers it: sealed again, as herdpack
    // writes a block.
    const std::size_t block = image.rfind(std::string("HERDREC\0", 8), at);
    ASSERT_NE(block, std::string::npos) << "the program's record block";
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<std::uint8_t>(image[block + 24 + static_cast<std::size_t>(i)]);
    const std::string content = image.substr(block + 32, length);
    image.replace(block + 28, 4, le(Crc32(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()))));
    WriteFileBytes(setupPath, image + std::string(forged.begin(), forged.end()));
}

// Points one of this prefix's devices (COM1, which AUX also names, or LPT1) at an empty file, so that any
// opening of the device shows as bytes there. Wine keeps its devices as links in the prefix, which only the
// host can make: the host's shell is started for it.
std::string CaptureDevice(const std::string& device, const std::string& folder) {
    // Not "com1.*": that would name the device itself.
    const std::string capture = JoinPath(folder, "written-to-" + device);
    WriteFileBytes(capture, "");
    char prefix[MAX_PATH] = {};
    if (GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix) == 0) throw DriverError("WINEPREFIX is not set");
    std::string command = "sh -c \"ln -sfn '" + HostPath(capture) + "' '" + prefix + "/dosdevices/" + device + "'\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(WindowsPath("/bin/sh").c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        throw DriverError("cannot start the host's shell to capture " + device);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The capture must be live, or the scenario would prove nothing about devices. A host program's handle
    // does not tell when it has ended, so the link is awaited.
    WaitUntil(
        [&] {
            HANDLE opened = CreateFileA(("\\\\.\\" + device).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (opened == INVALID_HANDLE_VALUE) return false;
            const bool captured = GetFileType(opened) == FILE_TYPE_DISK;
            CloseHandle(opened);
            return captured;
        },
        device + " pointed at " + capture);
    return capture;
}

TEST(CatalogueNames, NamesThatWindowsWouldAlterOrOpenAsDevicesAreSkippedAndTheRestInstalls) {
    const std::string disk = StageDisk("names", 1);
    CreateDirectoryA(kDefaultDestination.c_str(), nullptr);
    const std::map<std::string, std::string> usersFiles = {
        {"TAPES.LIB", "the user's tape library"},
        {"HERDS.DTP", "the user's herd data"},
        {"NOTES FROM THE USER.TXT", "the user's notes"},
    };
    for (const auto& [name, bytes] : usersFiles) WriteFileBytes(InDestination(name), bytes);
    WriteFileBytes(InDestination(kMainProgram), "an earlier main program, replaced without a trace");

    // The short name under which Windows (here Wine) also opens the user's notes.
    char shortPath[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameA(InDestination("NOTES FROM THE USER.TXT").c_str(), shortPath, MAX_PATH), 0u);
    const std::string alias = std::string(shortPath).substr(std::string(shortPath).rfind('\\') + 1);
    ASSERT_NE(alias.find('~'), std::string::npos) << alias;
    ASSERT_EQ(ReadFileBytes(InDestination(alias)), "the user's notes") << "the alias opens the long-named file";

    ForgeCatalogueNames(JoinPath(disk, "SETUP.EXE"),
                        {"TAPES.LIB.", "TAPES.LIB ", "HERDS.DTP...", "NUL .DAT", "COM1 .DAT", "AUX .X", "LPT1 .TXT",
                         "CON.TXT", "AUX.DAT", alias});
    const std::string devices = MakeTempFolder("devices");
    const std::string com1 = CaptureDevice("com1", devices);
    const std::string lpt1 = CaptureDevice("lpt1", devices);

    Process setup = StartSetup(disk);
    PassLicenceAndDestination(setup);
    FinishWithoutLaunch(setup);

    std::map<std::string, std::string> expected = usersFiles;
    const std::string sources = Artifact("products");
    expected[kMainProgram] = ReadFileBytes(JoinPath(sources, "triple\\MAIN.BIN"));
    expected["GOOD.DAT"] = ReadFileBytes(JoinPath(sources, "triple\\TRIPLE.DAT"));
    expected["LAST.DAT"] = ReadFileBytes(JoinPath(sources, "triple\\TRIPLE.DLL"));
    ExpectFolderHolds(kDefaultDestination, expected);
    EXPECT_EQ(ReadFileBytes(com1), "") << "COM1 (or AUX) was opened";
    EXPECT_EQ(ReadFileBytes(lpt1), "") << "LPT1 was opened";
}

} // namespace
