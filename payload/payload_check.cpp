#include "payload/payload_check.h"

#include "payload/crc32.h"

#include <algorithm>


bool TrailerCrc(const PayloadCatalogue& catalogue, std::int32_t decodedSize, std::uint32_t* crc) {
    // The stored name fields may carry arbitrary bytes behind a name; the checksum covers what the installer
    // uses, so it is taken over the trailer as herdpack writes it from the entries read: record by record, without
    // building it.
    if (catalogue.size() > kMaxEntryCount || decodedSize < 0) return false;
    std::uint32_t sum = 0;
    for (const CatalogueEntry& entry : catalogue) {
        if (entry.Name.size() > kMaxNameLength || entry.Offset < 0 || entry.Size < 0) return false;
        std::uint8_t record[kEntryRecordSize] = {};
        record[0] = static_cast<std::uint8_t>(entry.Name.size());
        std::copy(entry.Name.begin(), entry.Name.end(), record + 1);
        WriteInt32Le(record + kNameFieldSize, entry.Offset);
        WriteInt32Le(record + kNameFieldSize + 4, entry.Size);
        sum = Crc32Update(sum, record);
    }
    std::uint8_t tail[kTrailerTailSize] = {static_cast<std::uint8_t>(catalogue.size())};
    WriteInt32Le(tail + 1, decodedSize);
    *crc = Crc32Update(sum, tail);
    return true;
}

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
    if (volume < 1 || volume > check.VolumeCount || volume > kMaxVolumes) return true;
    const VolumeCheckRecord& expected = check.Volumes[volume - 1];
    return copied.Size == expected.Size && copied.Crc32 == expected.Crc32;
}
