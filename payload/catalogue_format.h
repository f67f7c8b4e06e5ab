#pragma once
// The payload catalogue trailer, appended behind the setup program's image. Defined once here for the
// installer's reader and herdpack's writer.
//
//   ... program image ... | N entry records of 28 bytes | N (1 byte) | decoded length (int32 LE)
//
//   entry record: name length n (1 byte, 0..19) | 19 name bytes (first n count) | offset (int32 LE) | size (int32 LE)
#include <cstdint>
#include <string>
#include <vector>

struct CatalogueEntry {
    std::string Name;
    std::int32_t Offset = 0;
    std::int32_t Size = 0;
};

using PayloadCatalogue = std::vector<CatalogueEntry>;

inline constexpr std::size_t kNameFieldSize = 20; // length byte and 19 characters
inline constexpr std::size_t kMaxNameLength = 19;
inline constexpr std::size_t kEntryRecordSize = 28;
inline constexpr std::size_t kTrailerTailSize = 5; // count byte and decoded length
