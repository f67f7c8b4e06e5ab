#pragma once
// herdpack's commands. Each returns false with a one-line reason in *error; main prints it. A command that
// reads a description gets it loaded, with the command line's overrides applied.
#include "packer/product_description.h"
#include "packer/setup_record.h"
#include "packer/signing.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// The disk set, when it is not the setup program's own folder (and, for a layout disk1/, disk2/, disk3/,
// its sibling disk folders).
struct DiskSetOptions {
    std::filesystem::path Setup;
    std::vector<std::filesystem::path> VolumeFolders;
    std::string FirstVolume;
    std::string MainProgram;
};

// The names of the files that pack writes into its output folder, beside the volumes.
inline constexpr const char* kTrailerFileName = "catalogue.trailer";
inline constexpr const char* kConfigSourceFileName = "setup_config.cpp";
// The volumes' names in order, one a line, for the build's disk layout.
// The archive size that counts as 100 % in a build that was not packed (the installer's classic figure).
inline constexpr std::int32_t kUnpackedExpectedArchiveSize = 1310000;
inline constexpr const char* kVolumeListFileName = "volumes.txt";

// What a pack makes of a product: the volumes, the trailer, and the record that the setup program needs for
// them (the real volume count and archive size unless the description sets them, and the check data).
struct PackedProduct {
    std::vector<std::vector<std::uint8_t>> Volumes;
    std::vector<std::uint8_t> Trailer;
    SetupRecord Record;
    std::size_t Files = 0, PayloadSize = 0, ArchiveSize = 0;
};
bool PackProduct(const ProductDescription& product, PackedProduct* packed, std::string* error);

// depFile, when given, receives a make-style list of the pack's inputs, for the build.
bool RunPack(const ProductDescription& product, const std::filesystem::path& outputDir,
             const std::filesystem::path& depFile, std::ostream& out, std::string* error);
// herdpack build: the whole disk set from the stubs, in one step.
struct BuildOptions {
    std::filesystem::path OutputDir = "dist";
    std::filesystem::path StubsDir;       // empty: the stubs installed beside herdpack, for Architecture
    std::string Architecture = "i686";
    std::filesystem::path SetupStub;      // each overrides the stubs folder's
    std::filesystem::path UninstallerStub;
    bool CheckFit = true;                 // off for test products whose disks no setup program fits
    std::filesystem::path DepFile;
    std::filesystem::path KeepDir;        // receives the trailer, the unsealed SETUP.EXE and a made UnInstal.Exe
    SignOptions Sign;                     // signs when it names a certificate
};
// Writes the uninstaller (when the description leaves UnInstal.Exe's source open) and the setup program from
// their stubs, packs, seals, signs when asked, checks that every disk fits, and only then writes
// <out>/disk1/SETUP.EXE and the volumes on disk1/ to disk3/: a failure leaves no disk set behind.
bool RunBuild(ProductDescription product, const BuildOptions& options, std::ostream& out, std::string* error);

// Refuses a setup program that lacks the check data of this trailer's catalogue, unless unchecked.
bool RunSeal(const std::filesystem::path& setup, const std::filesystem::path& trailer,
             const std::filesystem::path& output, bool unchecked, std::string* error);
// Without porcelain a sentence and the column names come first; with it, "decoded-size<TAB>count" as
// scripts read it.
bool RunList(const std::filesystem::path& setup, bool porcelain, std::ostream& out, std::string* error);
bool RunExtract(const DiskSetOptions& disks, const std::filesystem::path& outputDir, std::ostream& out,
                std::string* error);
// Also checks that every disk fits (CheckDiskFit) and says how full each is, and whether the set is checked.
// verify and fit refuse a set of several disks whose setup program would be paged in from disk 1.
bool RunVerify(const DiskSetOptions& disks, const ProductDescription& product, std::ostream& out,
               std::string* error);
// The fit of a built disk set alone, without decoding it: for the build, where it lays the disks out.
bool RunFit(const DiskSetOptions& disks, const ProductDescription& product, std::ostream& out, std::string* error);
// The record block's source alone, the compiled default of a stub: the setup program's configuration, or with
// uninstaller the uninstaller's product list.
bool RunConfig(const ProductDescription& product, const std::filesystem::path& output, bool uninstaller,
               std::string* error);
void ListFiles(const ProductDescription& product, std::ostream& out);
// Sets a Windows program's run-from-swap flags, in place.
bool RunSwapRun(const std::filesystem::path& program, std::string* error);
bool RunLzhEncode(const std::filesystem::path& input, const std::filesystem::path& output, LzhLevel level,
                  std::string* error);
bool RunLzhDecode(const std::filesystem::path& input, const std::filesystem::path& output, std::int64_t size,
                  std::string* error);
