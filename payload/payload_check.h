#pragma once
// The checks that keep a damaged disk set from being installed as if it were whole: the catalogue trailer and
// every volume against what herdpack measured when it packed them (PayloadCheckRecord, compiled into the setup
// program), and the end of the compressed stream. A configuration without check data checks nothing.
#include "payload/catalogue_format.h"
#include "payload/config_record.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline bool HasCheckData(const PayloadCheckRecord& check) { return check.VolumeCount > 0; }

// The trailer behind the setup program is the one it was built with: same entry count, decoded length and
// entries. Always true without check data.
bool TrailerMatches(const PayloadCheckRecord& check, const PayloadCatalogue& catalogue, std::int32_t decodedSize);

// The CRC-32 of the trailer that herdpack writes for these entries; false for entries that no trailer can hold.
bool TrailerCrc(const PayloadCatalogue& catalogue, std::int32_t decodedSize, std::uint32_t* crc);

// The size and CRC-32 of the bytes copied from one volume (numbered from 1), gathered block by block.
struct VolumeTally {
    std::int64_t Size = 0;
    std::uint32_t Crc32 = 0;
    void Add(std::span<const std::uint8_t> block);
};

// The copied volume is the packed one. Always true for a volume that the configuration holds no data for.
bool VolumeMatches(const PayloadCheckRecord& check, int volume, const VolumeTally& copied);

// The check data of a packed disk set: its volumes, in order, and its trailer.
bool MeasurePayloadCheck(std::span<const std::vector<std::uint8_t>> volumes, const PayloadCatalogue& catalogue,
                         std::int32_t decodedSize, PayloadCheckRecord* check, std::string* error);

// The decoder fetches at most two bytes beyond the last bit of a complete stream; any further request past the
// end of the joined archive means that the archive ends before its stream.
inline constexpr int kReadsPastEndOfCompleteStream = 2;
inline bool StreamCutShort(int readsPastEnd) { return readsPastEnd > kReadsPastEndOfCompleteStream; }
