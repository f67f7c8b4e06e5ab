#pragma once
// A setup program as a file: a PE program image, then the catalogue trailer, and behind it the certificate table
// when the program is signed (payload/image_layout.h). The PE headers tell where the image ends, which lets
// herdpack tell a sealed setup from an unsealed, a twice-sealed or a truncated one; the trailer itself has no
// signature.
#include "payload/catalogue_format.h"
#include "payload/image_layout.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A signed program's damaged layout as one line of text (the installer only refuses it, without words).
const char* DescribeTrailerFault(TrailerFault fault);

// The trailer of a sealed setup program. For a PE file the trailer must start exactly where the image ends and
// end where the file does, or, in a signed program, just before the certificate table; any other file is read
// from its end, as the installer would.
bool ReadSetupTrailer(std::span<const std::uint8_t> file, Trailer* trailer, std::string* error);

// The setup program with the trailer appended, and the catalogue that the trailer holds. The program must be an
// unsealed, unsigned PE image and the trailer a complete one, nothing more.
bool SealSetup(std::span<const std::uint8_t> program, std::span<const std::uint8_t> trailer, Trailer* catalogue,
               std::vector<std::uint8_t>* sealed, std::string* error);

// Windows pages a program in from its file as its code is first used. A setup program on the first of several
// disks, or on a network share, must be copied to the swap file at its start instead, or a page read after the
// user has swapped in disk 2 comes from the wrong disk: the two run-from-swap flags of the PE file header
// (removable media, network).
inline constexpr std::uint32_t kRunFromSwapFlags = 0x0400 | 0x0800;

// Whether a PE program carries both flags.
bool ReadRunFromSwap(std::span<const std::uint8_t> program, bool* set, std::string* error);

// Sets both flags (and the header checksum, when the program has one).
bool SetRunFromSwap(std::vector<std::uint8_t>* program, std::string* error);

// Recomputes the PE header checksum after a change of the program's bytes, when the program has one.
bool RefreshImageChecksum(std::vector<std::uint8_t>* program, std::string* error);

// Where a section's raw data lies in the file.
struct SectionPlace {
    std::uint32_t FileOffset = 0;
    std::uint32_t FileSize = 0;
};

// The section of this name (at most 8 bytes), for a PE program whose headers and sections lie inside the file.
bool FindSection(std::span<const std::uint8_t> program, const char* name, SectionPlace* place, std::string* error);

// Whether the program image carries the check data that herdpack measured for this catalogue when it packed the
// disk set (the configuration's PayloadCheck record: a volume count of 1 to 3, then the trailer's decoded length,
// entry count and CRC-32). A configuration made without a pack (herdpack config) carries none, and its
// installer takes any disk.
bool CarriesCheckData(std::span<const std::uint8_t> image, const PayloadCatalogue& catalogue, std::int32_t decodedSize);
