#pragma once
// A program's resource section (.rsrc) read into a list and written back, so that herdpack build can put a
// product's logo and icon into the setup stub, as makensis writes a script's icon into its stub. The section's
// tree (type, name, language) is laid out again from the list: directories, then the name strings, then the data
// entries, then the data. A section that grows moves what follows it, which herdpack allows only for the base
// relocations (their place is in the headers alone).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A type or a name: an ID, or a string (UTF-16 code units, as the section stores it).
struct ResourceId {
    std::uint32_t Id = 0;
    std::u16string Name; // set for a named one
    bool operator==(const ResourceId&) const = default;
};

struct Resource {
    ResourceId Type;
    ResourceId Name;
    std::uint32_t Language = 0;
    std::uint32_t CodePage = 0;
    std::vector<std::uint8_t> Data;
};

bool ReadResources(std::span<const std::uint8_t> program, std::vector<Resource>* resources, std::string* error);

// Replaces the program's resource section with these resources, and its headers to match.
bool WriteResources(std::vector<std::uint8_t>* program, const std::vector<Resource>& resources, std::string* error);

// The backdrop draws its logo at this size, from the bitmap resource "LOGO".
inline constexpr std::int32_t kProductLogoWidth = 204;
inline constexpr std::int32_t kProductLogoHeight = 66;

// The bitmap resource of a product's logo, a .bmp file: 24 bits a pixel, uncompressed, kProductLogoWidth by kProductLogoHeight; it
// false with the reason in *error (the caller names the file).
bool LogoBitmap(std::span<const std::uint8_t> bmp, std::vector<std::uint8_t>* bitmap, std::string* error);
bool CheckIconFile(std::span<const std::uint8_t> ico, std::string* error);

// The same logo in place of the bitmap "LOGO".
bool ReplaceLogo(std::vector<Resource>* resources, std::span<const std::uint8_t> bmp, std::string* error);

// A product's icon, an .ico file: it replaces the icon group "MAINICON" and the icons that it held.
bool ReplaceIcon(std::vector<Resource>* resources, std::span<const std::uint8_t> ico, std::string* error);
