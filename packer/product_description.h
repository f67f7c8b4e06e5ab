#pragma once
// A product description: the installer's configuration overrides and the product's files, read from TOML.
//
//   [setup]            any field of the configuration record by its name; omitted fields keep the
//                      installer's defaults, except GroupName, which follows ProductName. ExpectedArchiveSize
//                      and VolumeCount default to the real values of the pack.
//   [pack]             disk_capacity (bytes per volume, default 1457664), level ("best" or "fast")
//   [main]             source: the main program (installed as MainProgramFile)
//   [[file]]           name, source: the further files, in catalogue order
//
// A source path is relative to the description's folder. Built programs name no source: the build passes
// them as NAME=PATH overrides.
#include "payload/lzh_encoder.h"
#include "setup/setup_config.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::int64_t kDefaultDiskCapacity = 1457664;
inline constexpr int kMaxVolumes = 3;

enum class FileDestination { Destination, Help };

struct ProductFile {
    std::string Name;
    std::filesystem::path Source; // empty when neither the description nor an override names one
    FileDestination Destination = FileDestination::Destination;
};

struct ProductDescription {
    std::filesystem::path Origin;
    SetupConfigRecord Config;
    bool VolumeCountGiven = false;
    std::optional<std::int32_t> ExpectedArchiveSize;
    std::int64_t DiskCapacity = kDefaultDiskCapacity;
    LzhLevel Level = LzhLevel::Best;
    ProductFile Main; // named MainProgramFile
    std::vector<ProductFile> Files;
};

// NAME=PATH pairs from the command line; NAME must be the main program or one of the files.
using SourceOverrides = std::map<std::string, std::filesystem::path>;

bool ParseSourceOverride(const std::string& text, SourceOverrides* overrides, std::string* error);

bool LoadProductDescription(const std::filesystem::path& path, const SourceOverrides& overrides,
                            ProductDescription* product, std::string* error);

// Every file must have a source before the product can be packed or verified.
bool CheckSources(const ProductDescription& product, std::string* error);

// A name that is a bare, plain Windows file name (printable ASCII, no folder, no reserved characters) and,
// for a catalogue entry, one that the trailer can hold.
bool CheckFileName(const std::string& name, bool inCatalogue, std::string* error);

// Where the installer puts a file: help files (".HLP", any case) go to the Windows "Help" folder.
FileDestination DestinationOf(const std::string& name);
