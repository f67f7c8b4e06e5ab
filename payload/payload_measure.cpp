// What herdpack measures of a disk set for the installer's checks; the installer itself only compares.
#include "payload/crc32.h"
#include "payload/payload_check.h"

#include <cstdint>

// Fills the check record from the volumes in order and from the catalogue trailer. The record is
// built in a local and copied to *check only after every step passes, so a refused disk set leaves
// *check untouched and says why in *error.
bool MeasurePayloadCheck(std::span<const std::vector<std::uint8_t>> volumes, const PayloadCatalogue& catalogue,
                         std::int32_t decodedSize, PayloadCheckRecord* check, std::string* error) {
    if (volumes.empty() || volumes.size() > static_cast<std::size_t>(kMaxVolumes)) {
        *error = "a disk set has 1 to " + std::to_string(kMaxVolumes) + " volumes, not " +
                 std::to_string(volumes.size());
        return false;
    }
    PayloadCheckRecord measured{};
    measured.VolumeCount = static_cast<std::int32_t>(volumes.size());
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        // The record stores sizes as signed 32-bit numbers, so a volume over INT32_MAX bytes
        // cannot be recorded.
        if (volumes[i].size() > static_cast<std::size_t>(INT32_MAX)) {
            *error = "volume " + std::to_string(i + 1) + " is larger than 2 GiB";
            return false;
        }
        measured.Volumes[i] = {static_cast<std::int32_t>(volumes[i].size()), Crc32(volumes[i])};
    }
    measured.DecodedSize = decodedSize;
    measured.EntryCount = static_cast<std::int32_t>(catalogue.size());
    // TrailerCrc refuses too many entries, a name too long, or a negative offset, size or decoded
    // size.
    if (!TrailerCrc(catalogue, decodedSize, &measured.TrailerCrc32)) {
        *error = "the catalogue cannot be written as a trailer";
        return false;
    }
    *check = measured;
    return true;
}
