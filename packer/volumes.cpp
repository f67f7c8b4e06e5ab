/*
 * Cuts the archive into disk-sized volumes, checks a finished disk set, and joins volumes back
 * into one archive. Sizes are counted in whole clusters throughout: disk capacity rounds down,
 * file sizes round up, and disk 1 also loses the setup reserve rounded up to a cluster.
 * JoinVolumes reverses the split by concatenating the volumes that VolumeName names, in order.
 */
#include "packer/volumes.h"

#include "packer/file_io.h"
#include "runtime/path.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// The bytes that files can take on a disk: whole clusters only.
std::int64_t DiskRoom(const DiskLayout& layout) { return layout.Capacity / layout.ClusterSize * layout.ClusterSize; }

// The bytes that volume number index may take on its disk.
std::int64_t VolumeRoom(const DiskLayout& layout, int index) {
    const std::int64_t room = DiskRoom(layout);
    // Only disk 1 loses the reserve: capacity 1457664, clusters of 512 and a reserve of 100000
    // give a room of 1457664, a reserve of 100352 and 1357312 bytes for volume 1.
    return index == 1 ? room - SpaceTaken(static_cast<std::uint64_t>(layout.SetupReserve), layout.ClusterSize) : room;
}

std::string Described(const DiskLayout& layout) {
    return "disks of " + std::to_string(layout.Capacity) + " bytes in clusters of " +
           std::to_string(layout.ClusterSize) + ", " + std::to_string(layout.SetupReserve) +
           " bytes of disk 1 kept for the setup program";
}

} // namespace

std::int64_t SpaceTaken(std::uint64_t size, std::int64_t clusterSize) {
    const auto cluster = static_cast<std::uint64_t>(clusterSize);
    // Rounds up to a whole cluster and keeps zero at zero: 1000 bytes in clusters of 512 take
    // 1024.
    return static_cast<std::int64_t>((size + cluster - 1) / cluster * cluster);
}

bool SplitIntoVolumes(std::span<const std::uint8_t> archive, const DiskLayout& layout, int maxVolumes,
                      std::vector<std::vector<std::uint8_t>>* volumes, std::string* error) {
    if (layout.Capacity <= 0) {
        *error = "the disk capacity must be at least 1 byte";
        return false;
    }
    const std::int64_t first = VolumeRoom(layout, 1);
    const std::int64_t further = VolumeRoom(layout, 2);
    // Fails when the reserve fills all of disk 1.
    if (first <= 0) {
        *error = "no room for the first volume on " + Described(layout);
        return false;
    }
    const auto size = static_cast<std::int64_t>(archive.size());
    // Ceiling division over what remains after volume 1: with first 1357312, further 1457664 and a
    // 3000000-byte archive, 1642688 bytes remain, which need 2 more disks, 3 in all.
    const std::int64_t needed = size <= first ? 1 : 1 + (size - first + further - 1) / further;
    if (needed > maxVolumes) {
        *error = "the product's archive of " + std::to_string(size) + " bytes needs " + std::to_string(needed) +
                 " disks (" + Described(layout) + "); the installer reads at most " + std::to_string(maxVolumes);
        return false;
    }
    std::vector<std::vector<std::uint8_t>> pieces;
    // The empty-pieces test makes an empty archive still yield one empty volume.
    for (std::int64_t start = 0; pieces.empty() || start < size;) {
        // Each piece takes all its disk allows, so only the last may be shorter.
        const auto end = std::min(size, start + (pieces.empty() ? first : further));
        pieces.emplace_back(archive.begin() + start, archive.begin() + end);
        start = end;
    }
    *volumes = std::move(pieces);
    return true;
}

bool CheckDiskFit(const DiskLayout& layout, const std::vector<std::vector<DiskFile>>& disks,
                  std::vector<std::string>* report, std::string* error) {
    // The reserve is not subtracted here: the setup program is one of disk 1's files and counts at
    // its real size.
    const std::int64_t room = DiskRoom(layout);
    for (std::size_t index = 0; index < disks.size(); ++index) {
        std::int64_t used = 0;
        std::string files;
        for (const DiskFile& file : disks[index]) {
            used += SpaceTaken(file.Size, layout.ClusterSize);
            files += (files.empty() ? "" : ", ") + file.Name + " (" + std::to_string(file.Size) + " bytes)";
        }
        const std::string disk = "disk " + std::to_string(index + 1);
        if (used > room) {
            *error = disk + " does not fit: " + files + " take " + std::to_string(used) + " bytes in clusters of " +
                     std::to_string(layout.ClusterSize) + ", the disk holds " + std::to_string(room);
            // Expects disk 1 to list the setup program first; the reserve hint is added only when
            // its rounded size exceeds the rounded reserve.
            const DiskFile& setup = disks[0].front();
            if (index == 0 && SpaceTaken(setup.Size, layout.ClusterSize) >
                                  SpaceTaken(static_cast<std::uint64_t>(layout.SetupReserve), layout.ClusterSize))
                *error += "; " + setup.Name + " outgrew the " + std::to_string(layout.SetupReserve) +
                          " bytes that [pack] setup_reserve keeps for it";
            return false;
        }
        report->push_back(disk + ": " + files + ", " + std::to_string(used) + " of " + std::to_string(room) +
                          " bytes");
    }
    return true;
}

bool JoinVolumes(const std::vector<fs::path>& folders, const std::string& firstVolume, int maxVolumes,
                 std::vector<std::uint8_t>* archive, int* volumeCount, std::string* error,
                 std::vector<std::uint64_t>* volumeSizes) {
    std::vector<std::uint8_t> joined;
    std::vector<std::uint64_t> sizes;
    for (int index = 1; index <= maxVolumes; ++index) {
        const std::string name = VolumeName(firstVolume, index);
        fs::path found;
        for (const fs::path& folder : folders) {
            std::error_code code;
            if (fs::is_regular_file(folder / name, code)) {
                found = folder / name;
                break;
            }
        }
        if (found.empty()) {
            // A missing later volume ends the set instead of failing, so a gap stops joining even
            // when later volumes exist.
            if (index > 1) break;
            *error = "the first volume " + name + " is not in " +
                     (folders.empty() ? std::string("any folder") : folders.front().string());
            return false;
        }
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(found, &bytes, error)) return false;
        joined.insert(joined.end(), bytes.begin(), bytes.end());
        sizes.push_back(bytes.size());
    }
    *archive = std::move(joined);
    *volumeCount = static_cast<int>(sizes.size());
    // Outputs are written only on success; volumeSizes is optional.
    if (volumeSizes) *volumeSizes = std::move(sizes);
    return true;
}
