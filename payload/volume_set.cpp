/*
 * Names each volume of the disk set and bounds the configured volume count the installer joins.
 */
#include "payload/volume_set.h"

#include "runtime/path.h"

#include <algorithm>

std::string VolumeName(std::string_view firstVolume, int number) {
    if (number <= 1) return std::string(firstVolume);
    // For number 3 the extension becomes ".003"; the suffix only reads as intended for
    // single-digit numbers.
    return ReplaceExtension(firstVolume, ".00" + std::to_string(number));
}

// A configured 0 or a negative count yields 1, and 7 yields kMaxVolumes.
int InstallerVolumeCount(std::int32_t configured) { return std::clamp(configured, 1, kMaxVolumes); }
