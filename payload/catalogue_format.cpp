/*
 * Reads and writes the little-endian integers of the catalogue trailer and decodes one 28-byte
 * entry record into its name, offset and size.
 */
#include "payload/catalogue_format.h"

#include <algorithm>

std::int32_t ReadInt32Le(const std::uint8_t* bytes) {
    // Assembled byte by byte, so the result depends on neither the host's byte order nor
    // alignment.
    const std::uint32_t value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    return static_cast<std::int32_t>(value);
}

void WriteInt32Le(std::uint8_t* bytes, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::string NameFromField(std::span<const std::uint8_t, kNameFieldSize> field) {
    // Cutting rather than rejecting keeps the installer's "take it as stored" reading while never
    // reaching into the offset that follows the field.
    const std::size_t length = std::min<std::size_t>(field[0], kMaxNameLength);
    return std::string(reinterpret_cast<const char*>(field.data() + 1), length);
}

CatalogueEntry DecodeEntryRecord(std::span<const std::uint8_t, kEntryRecordSize> record) {
    CatalogueEntry entry;
    entry.Name = NameFromField(record.first<kNameFieldSize>());
    // The offset sits at bytes 20 to 23 of the record, the size at 24 to 27.
    entry.Offset = ReadInt32Le(record.data() + kNameFieldSize);
    entry.Size = ReadInt32Le(record.data() + kNameFieldSize + 4);
    return entry;
}
