#pragma once
// The payload catalogue trailer, appended behind the setup program's image. Defined once here for the
// installer's reader and herdpack's writer.
//
//   ... program image ... | N entry records of 28 bytes | N (1 byte) | decoded length (int32 LE)
//
//   entry record: name length n (1 byte, 0..19) | 19 name bytes (first n count) | offset (int32 LE) | size (int32 LE)
//
// All integers are little-endian; the 32-bit ones are signed. The name bytes behind the first n are
// arbitrary and never part of the name.
#include <cstddef>
#include <cstdint>
#include <span>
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
inline constexpr std::size_t kMaxEntryCount = 255;

static_assert(kNameFieldSize == 1 + kMaxNameLength);
static_assert(kEntryRecordSize == kNameFieldSize + 4 + 4);
static_assert(kTrailerTailSize == 1 + 4);

std::int32_t ReadInt32Le(const std::uint8_t* bytes);
void WriteInt32Le(std::uint8_t* bytes, std::int32_t value);

// The name held by a 20-byte name field. A length byte above 19 cannot come from a well-formed trailer;
// the name is then cut to the field's 19 characters.
std::string NameFromField(std::span<const std::uint8_t, kNameFieldSize> field);

// One 28-byte record, taken as stored (the name as NameFromField gives it).
CatalogueEntry DecodeEntryRecord(std::span<const std::uint8_t, kEntryRecordSize> record);

// Size in bytes of a trailer with that many entries.
constexpr std::size_t TrailerSize(std::size_t entryCount) { return entryCount * kEntryRecordSize + kTrailerTailSize; }

struct Trailer {
    PayloadCatalogue Catalogue;
    std::int32_t DecodedSize = 0;
    std::size_t Start = 0; // where the trailer begins in the file: the end of the program image
};

// Parses the trailer at the end of a whole file, strictly, as a tool that must not guess: the file must be
// long enough for the trailer it claims, and every name length must fit its field. Returns false and sets
// *error to a one-line reason otherwise.
bool ParseTrailer(std::span<const std::uint8_t> file, Trailer* trailer, std::string* error);

// Checks the relations that a trailer built for a product satisfies and that the installer's split relies
// on: at least one entry, stretches inside the payload, back to back in record order from the first
// entry's offset, the last one ending at the decoded length.
bool CheckCatalogueLayout(const PayloadCatalogue& catalogue, std::int32_t decodedSize, std::string* error);

// Serialises a trailer. Refuses (false, *error) a name longer than 19 bytes, more than 255 entries and
// negative sizes, rather than cutting anything. Unused name bytes are written as zeros.
bool SerialiseTrailer(const PayloadCatalogue& catalogue, std::int32_t decodedSize, std::vector<std::uint8_t>* out,
                      std::string* error);
