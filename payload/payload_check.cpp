#include "payload/payload_check.h"

#include "payload/crc32.h"

namespace {

bool TrailerCrc(const PayloadCatalogue& catalogue, std::int32_t decodedSize, std::uint32_t* crc) {
    // The stored name fields may carry arbitrary bytes behind a name; the checksum covers what the installer
    // uses, so it is taken over the trailer as herdpack writes it from the entries read.
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!SerialiseTrailer(catalogue, decodedSize, &bytes, &error)) return false;
    *crc = Crc32(bytes);
    return true;
}

} // namespace

bool TrailerMatches(const PayloadCheckRecord& check, const PayloadCatalogue& catalogue, std::int32_t decodedSize) {
    if (!HasCheckData(check)) return true;
    if (decodedSize != check.DecodedSize || static_cast<std::int64_t>(catalogue.size()) != check.EntryCount)
        return false;
    std::uint32_t crc = 0;
    return TrailerCrc(catalogue, decodedSize, &crc) && crc == check.TrailerCrc32;
}

void VolumeTally::Add(std::span<const std::uint8_t> block) {
    Size += static_cast<std::int64_t>(block.size());
    Crc32 = Crc32Update(Crc32, block);
}

bool VolumeMatches(const PayloadCheckRecord& check, int volume, const VolumeTally& copied) {
    if (volume < 1 || volume > check.VolumeCount || volume > kMaxCheckedVolumes) return true;
    const VolumeCheckRecord& expected = check.Volumes[volume - 1];
    return copied.Size == expected.Size && copied.Crc32 == expected.Crc32;
}

bool MeasurePayloadCheck(std::span<const std::vector<std::uint8_t>> volumes, const PayloadCatalogue& catalogue,
                         std::int32_t decodedSize, PayloadCheckRecord* check, std::string* error) {
    if (volumes.empty() || volumes.size() > static_cast<std::size_t>(kMaxCheckedVolumes)) {
        *error = "a disk set has 1 to " + std::to_string(kMaxCheckedVolumes) + " volumes, not " +
                 std::to_string(volumes.size());
        return false;
    }
    PayloadCheckRecord measured{};
    measured.VolumeCount = static_cast<std::int32_t>(volumes.size());
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        if (volumes[i].size() > static_cast<std::size_t>(INT32_MAX)) {
            *error = "volume " + std::to_string(i + 1) + " is larger than 2 GiB";
            return false;
        }
        measured.Volumes[i] = {static_cast<std::int32_t>(volumes[i].size()), Crc32(volumes[i])};
    }
    measured.DecodedSize = decodedSize;
    measured.EntryCount = static_cast<std::int32_t>(catalogue.size());
    if (!TrailerCrc(catalogue, decodedSize, &measured.TrailerCrc32)) {
        *error = "the catalogue cannot be written as a trailer";
        return false;
    }
    *check = measured;
    return true;
}

std::string WithDiskNumber(std::string_view text, int disk) {
    const std::string number = std::to_string(disk);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
            out += number;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
