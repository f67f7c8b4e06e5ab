// The whole trailer at once, with its faults in words: herdpack and the tests parse and write it so. The installer
// reads its catalogue record by record (catalogue_reader.cpp); keeping these apart keeps them off its first disk.
#include "payload/catalogue_format.h"

#include <algorithm>

// The count byte sits at the start of the fixed tail at the file's end and fixes the trailer's
// length; the records come first, each of the same fixed size. Nothing is written to trailer
// unless the whole parse succeeds.
bool ParseTrailer(std::span<const std::uint8_t> file, Trailer* trailer, std::string* error) {
    if (file.size() < kTrailerTailSize) {
        *error = "file of " + std::to_string(file.size()) + " bytes is too short to hold a catalogue trailer";
        return false;
    }
    const std::size_t tail = file.size() - kTrailerTailSize;
    // A single byte, so a trailer never holds more than 255 entries.
    const std::size_t count = file[tail];
    const std::size_t size = TrailerSize(count);
    if (file.size() < size) {
        *error = "catalogue trailer claims " + std::to_string(count) + " entries (" + std::to_string(size) +
                 " bytes) but the file holds only " + std::to_string(file.size()) + " bytes";
        return false;
    }
    Trailer parsed;
    // The trailer ends the file, so the first record starts TrailerSize(count) bytes before its
    // end.
    parsed.Start = file.size() - size;
    parsed.DecodedSize = ReadInt32Le(file.data() + tail + 1);
    parsed.Catalogue.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto record = file.subspan(parsed.Start + i * kEntryRecordSize).first<kEntryRecordSize>();
        // The first byte is the name's length; a larger value would claim more bytes than the
        // record's name field holds.
        if (record[0] > kMaxNameLength) {
            *error = "catalogue entry " + std::to_string(i + 1) + " has a name length of " +
                     std::to_string(record[0]) + " (at most 19 fit its field)";
            return false;
        }
        parsed.Catalogue.push_back(DecodeEntryRecord(record));
    }
    *trailer = std::move(parsed);
    return true;
}

// The entries must tile the decoded payload without gaps or overlaps: the first entry at its own
// offset, each next one where the last ended, the last ending exactly at decodedSize. With offsets
// 100 and 150, sizes 50 and 30 and decodedSize 180, expected goes 100, 150, 180 and the check
// passes.
bool CheckCatalogueLayout(const PayloadCatalogue& catalogue, std::int32_t decodedSize, std::string* error) {
    if (catalogue.empty()) {
        *error = "the catalogue is empty: the installer needs at least one file behind the main program";
        return false;
    }
    // 64-bit sums: offset + size of two int32 values cannot overflow there.
    std::int64_t expected = catalogue.front().Offset;
    if (expected < 0 || expected > decodedSize) {
        *error = "the first catalogue entry's offset " + std::to_string(expected) +
                 " lies outside the decoded payload of " + std::to_string(decodedSize) + " bytes";
        return false;
    }
    for (const CatalogueEntry& entry : catalogue) {
        // A negative size would move expected backwards and let entries overlap.
        if (entry.Offset != expected || entry.Size < 0) {
            *error = "catalogue entry \"" + entry.Name + "\" (offset " + std::to_string(entry.Offset) + ", size " +
                     std::to_string(entry.Size) + ") does not follow on at offset " + std::to_string(expected);
            return false;
        }
        expected += entry.Size;
    }
    if (expected != decodedSize) {
        *error = "the catalogue's files end at " + std::to_string(expected) + " but the decoded payload holds " +
                 std::to_string(decodedSize) + " bytes";
        return false;
    }
    return true;
}

bool SerialiseTrailer(const PayloadCatalogue& catalogue, std::int32_t decodedSize, std::vector<std::uint8_t>* out,
                      std::string* error) {
    if (catalogue.size() > kMaxEntryCount) {
        *error = "a catalogue holds at most 255 files, not " + std::to_string(catalogue.size());
        return false;
    }
    if (decodedSize < 0) {
        *error = "negative decoded payload length " + std::to_string(decodedSize);
        return false;
    }
    // The buffer starts zero-filled, so the name bytes past each name's length stay zero. A
    // failure partway leaves *out as it was.
    std::vector<std::uint8_t> bytes(TrailerSize(catalogue.size()), 0);
    std::uint8_t* record = bytes.data();
    for (const CatalogueEntry& entry : catalogue) {
        if (entry.Name.size() > kMaxNameLength) {
            *error = "file name \"" + entry.Name + "\" is " + std::to_string(entry.Name.size()) +
                     " bytes long; the catalogue holds at most 19";
            return false;
        }
        if (entry.Offset < 0 || entry.Size < 0) {
            *error = "catalogue entry \"" + entry.Name + "\" has a negative offset or size";
            return false;
        }
        record[0] = static_cast<std::uint8_t>(entry.Name.size());
        std::copy(entry.Name.begin(), entry.Name.end(), record + 1);
        // The offset follows the whole name field, and the size comes 4 bytes after it, both
        // little-endian.
        WriteInt32Le(record + kNameFieldSize, entry.Offset);
        WriteInt32Le(record + kNameFieldSize + 4, entry.Size);
        record += kEntryRecordSize;
    }
    // After the loop, record points at the tail: the entry count, then the decoded length in the
    // next 4 bytes, mirroring what ParseTrailer reads.
    record[0] = static_cast<std::uint8_t>(catalogue.size());
    WriteInt32Le(record + 1, decodedSize);
    *out = std::move(bytes);
    return true;
}
