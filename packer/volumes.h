#pragma once
// The disk set's volumes: the compressed archive cut into pieces that fit their disks, named after the first
// volume as the installer looks for them (payload/volume_set.h).
//
// A disk holds whole clusters: a file of n bytes takes n rounded up to the cluster size (an empty file none).
// Disk 1 holds the setup program beside the first volume. Its size is not known when the archive is cut (the
// program is built from the configuration that the pack writes), so the cut keeps a reserve for it there, and
// the disk set is checked once it is built.
#include "payload/volume_set.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

struct DiskLayout {
    std::int64_t Capacity;     // bytes of one disk that files can take
    std::int64_t ClusterSize;  // a power of two
    std::int64_t SetupReserve; // bytes kept on disk 1 for the setup program
};

// The bytes that a file of size bytes takes on a disk.
std::int64_t SpaceTaken(std::uint64_t size, std::int64_t clusterSize);

// Cuts the archive into volumes that fit their disks, at least one (an empty archive gives one empty volume).
// Refuses an archive that needs more than maxVolumes disks, or a layout with no room for a first volume.
bool SplitIntoVolumes(std::span<const std::uint8_t> archive, const DiskLayout& layout, int maxVolumes,
                      std::vector<std::vector<std::uint8_t>>* volumes, std::string* error);

struct DiskFile {
    std::string Name;
    std::uint64_t Size;
};

// Checks that every disk's files fit it: disks[0] is disk 1, its first file the setup program. Adds a line per
// disk to report (what it holds and how full it is).
bool CheckDiskFit(const DiskLayout& layout, const std::vector<std::vector<DiskFile>>& disks,
                  std::vector<std::string>* report, std::string* error);

// Joins the volumes in order, each taken from the first of the folders that holds it. The first volume must
// exist; the next ones are taken while they are found, up to maxVolumes. volumeSizes, when given, receives
// each volume's size.
bool JoinVolumes(const std::vector<std::filesystem::path>& folders, const std::string& firstVolume, int maxVolumes,
                 std::vector<std::uint8_t>* archive, int* volumeCount, std::string* error,
                 std::vector<std::uint64_t>* volumeSizes = nullptr);
