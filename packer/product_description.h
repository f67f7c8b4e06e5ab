#pragma once
// A product description: the installer's configuration overrides and the product's files, read from TOML.
//
//   [setup]            any field of the configuration record by its name; omitted fields keep the
//                      installer's defaults, except GroupName, which follows ProductName. ExpectedArchiveSize
//                      and VolumeCount default to the real values of the pack.
//   [pack]             disk_capacity (bytes of one disk, default 1457664), cluster_size (the disks' allocation
//                      unit, a power of two, default 512), setup_reserve (bytes of disk 1 kept for the setup
//                      program, default 147456), level ("best" or "fast")
//   [main]             source: the main program (installed as MainProgramFile)
//   [[file]]           name, source: the further files, in catalogue order
//   [art]              logo, icon: the setup program's logo (.bmp) and icon (.ico) in place of the stub's
//
// A source path is relative to the description's folder. Built programs name no source: the build passes
// them as NAME=PATH overrides.
#include "payload/file_placement.h"
#include "payload/lzh_encoder.h"
#include "payload/config_record.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::int64_t kDefaultDiskCapacity = 1457664; // a 1.44 MB disk's data area
inline constexpr std::int64_t kDefaultClusterSize = 512;
// What the setup program may weigh for a 1,310,000-byte archive to share one such disk with it.
inline constexpr std::int64_t kDefaultSetupReserve = 147456;

struct ProductFile {
    std::string Name;
    std::filesystem::path Source; // empty when neither the description nor an override names one
    FilePlace Place = FilePlace::Destination;
};

struct ProductDescription {
    std::filesystem::path Origin;
    SetupConfigRecord Config;
    bool VolumeCountGiven = false;
    std::optional<std::int32_t> ExpectedArchiveSize;
    std::int64_t DiskCapacity = kDefaultDiskCapacity;
    std::int64_t ClusterSize = kDefaultClusterSize;
    std::int64_t SetupReserve = kDefaultSetupReserve;
    LzhLevel Level = LzhLevel::Best;
    ProductFile Main; // named MainProgramFile
    std::vector<ProductFile> Files;
    // [art]: the product's own logo (a 24-bit BMP) and icon (an .ico) for the setup program; empty: the stub's.
    std::filesystem::path Logo, Icon;
};

// A description as a command asks for it: the sources of files that it leaves open, and the pack's figures
// that the command line sets over the description's.
struct ProductRequest {
    std::filesystem::path Path;
    std::vector<std::string> Sources; // NAME=PATH; NAME is the main program or one of the files
    std::optional<std::int64_t> DiskCapacity;
    std::optional<LzhLevel> Level;
};

bool LoadProduct(const ProductRequest& request, ProductDescription* product, std::string* error);

// Every file must have a source before the product can be packed or verified.
bool CheckSources(const ProductDescription& product, std::string* error);

// A name that is a bare, plain Windows file name (printable ASCII, and none that the installer's own rule,
// CheckFileName, refuses) and, for a catalogue entry, one that the trailer can hold.
bool CheckProductFileName(const std::string& name, bool inCatalogue, std::string* error);
