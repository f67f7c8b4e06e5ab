#pragma once
// herdpack's commands. Each returns false with a one-line reason in *error; main prints it. A command that
// reads a description gets it loaded, with the command line's overrides applied.
#include "packer/product_description.h"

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

// depFile, when given, receives a make-style list of the pack's inputs, for the build.
bool RunPack(const ProductDescription& product, const std::filesystem::path& outputDir,
             const std::filesystem::path& depFile, std::ostream& out, std::string* error);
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
// The configuration source alone, for builds that carry no payload of their own (test variants).
bool RunConfig(const ProductDescription& product, const std::filesystem::path& output, std::string* error);
void ListFiles(const ProductDescription& product, std::ostream& out);
// Sets a Windows program's run-from-swap flags, in place.
bool RunSwapRun(const std::filesystem::path& program, std::string* error);
bool RunLzhEncode(const std::filesystem::path& input, const std::filesystem::path& output, LzhLevel level,
                  std::string* error);
bool RunLzhDecode(const std::filesystem::path& input, const std::filesystem::path& output, std::int64_t size,
                  std::string* error);
