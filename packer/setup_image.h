#pragma once
// A setup program as a file: a PE program image, then the catalogue trailer. The PE headers tell where the
// image ends, which lets herdpack tell a sealed setup from an unsealed, a twice-sealed or a truncated one;
// the trailer itself has no signature.
#include "payload/catalogue_format.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

enum class ImageKind { NotPe, Pe };

struct ImageInfo {
    ImageKind Kind = ImageKind::NotPe;
    std::size_t ImageEnd = 0; // for a PE file: the end of its headers, sections and symbol table
};

// Reads the PE headers, bounds-checked. A file that starts like a PE program but whose headers or sections
// reach past its end is an error (a truncated program).
bool InspectImage(std::span<const std::uint8_t> file, ImageInfo* info, std::string* error);

// The trailer of a sealed setup program. For a PE file the trailer must start exactly where the image ends;
// any other file is read from its end, as the installer would.
bool ReadSetupTrailer(std::span<const std::uint8_t> file, Trailer* trailer, std::string* error);

// The setup program with the trailer appended. The program must be an unsealed PE image and the trailer
// a complete one, nothing more.
bool SealSetup(std::span<const std::uint8_t> program, std::span<const std::uint8_t> trailer,
               std::vector<std::uint8_t>* sealed, std::string* error);
