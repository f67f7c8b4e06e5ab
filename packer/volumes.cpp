#include "packer/volumes.h"

#include "packer/file_io.h"
#include "runtime/path.h"

#include <algorithm>

namespace fs = std::filesystem;

std::string VolumeName(const std::string& firstVolume, int index) {
    if (index <= 1) return firstVolume;
    return ReplaceExtension(firstVolume, ".00" + std::to_string(index));
}

bool SplitIntoVolumes(std::span<const std::uint8_t> archive, std::int64_t capacity, int maxVolumes,
                      std::vector<std::vector<std::uint8_t>>* volumes, std::string* error) {
    if (capacity <= 0) {
        *error = "the disk capacity must be at least 1 byte";
        return false;
    }
    const auto size = static_cast<std::int64_t>(archive.size());
    const std::int64_t needed = std::max<std::int64_t>(1, (size + capacity - 1) / capacity);
    if (needed > maxVolumes) {
        *error = "the product's archive of " + std::to_string(size) + " bytes needs " + std::to_string(needed) +
                 " volumes of " + std::to_string(capacity) + " bytes; the installer reads at most " +
                 std::to_string(maxVolumes);
        return false;
    }
    std::vector<std::vector<std::uint8_t>> pieces;
    for (std::int64_t start = 0; pieces.empty() || start < size; start += capacity) {
        const auto end = std::min(size, start + capacity);
        pieces.emplace_back(archive.begin() + start, archive.begin() + end);
    }
    *volumes = std::move(pieces);
    return true;
}

bool JoinVolumes(const std::vector<fs::path>& folders, const std::string& firstVolume, int maxVolumes,
                 std::vector<std::uint8_t>* archive, int* volumeCount, std::string* error) {
    std::vector<std::uint8_t> joined;
    int count = 0;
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
            if (index > 1) break;
            *error = "the first volume " + name + " is not in " +
                     (folders.empty() ? std::string("any folder") : folders.front().string());
            return false;
        }
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(found, &bytes, error)) return false;
        joined.insert(joined.end(), bytes.begin(), bytes.end());
        ++count;
    }
    *archive = std::move(joined);
    *volumeCount = count;
    return true;
}
