#include "packer/setup_image.h"

#include <algorithm>

namespace {

// Bounds-checked little-endian reads: a corrupt header never makes us index past the file.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : Bytes_(bytes) {}
    bool U16(std::uint64_t at, std::uint32_t* value) const {
        if (at + 2 > Bytes_.size()) return false;
        *value = std::uint32_t{Bytes_[at]} | std::uint32_t{Bytes_[at + 1]} << 8;
        return true;
    }
    bool U32(std::uint64_t at, std::uint32_t* value) const {
        if (at + 4 > Bytes_.size()) return false;
        *value = static_cast<std::uint32_t>(ReadInt32Le(Bytes_.data() + at));
        return true;
    }

private:
    std::span<const std::uint8_t> Bytes_;
};

constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kSymbolSize = 18;

} // namespace

bool InspectImage(std::span<const std::uint8_t> file, ImageInfo* info, std::string* error) {
    *info = ImageInfo{};
    if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z') return true;
    const ByteReader reader(file);
    const auto truncated = [&] {
        *error = "the setup program is truncated or its PE headers are corrupt";
        return false;
    };
    std::uint32_t peOffset = 0, signature = 0;
    if (!reader.U32(0x3C, &peOffset) || !reader.U32(peOffset, &signature)) return truncated();
    if (signature != 0x00004550) return truncated(); // "PE\0\0"
    const std::uint64_t coff = std::uint64_t{peOffset} + 4;
    std::uint32_t sections = 0, symbolTable = 0, symbols = 0, optionalSize = 0;
    if (!reader.U16(coff + 2, &sections) || !reader.U32(coff + 8, &symbolTable) || !reader.U32(coff + 12, &symbols) ||
        !reader.U16(coff + 16, &optionalSize))
        return truncated();
    const std::uint64_t table = coff + 20 + optionalSize;
    std::uint64_t end = table + sections * kSectionHeaderSize;
    for (std::uint32_t i = 0; i < sections; ++i) {
        std::uint32_t rawSize = 0, rawPointer = 0;
        if (!reader.U32(table + i * kSectionHeaderSize + 16, &rawSize) ||
            !reader.U32(table + i * kSectionHeaderSize + 20, &rawPointer))
            return truncated();
        if (rawSize > 0) end = std::max(end, std::uint64_t{rawPointer} + rawSize);
    }
    // Unstripped MinGW programs keep a COFF symbol table and its string table behind the sections.
    if (symbolTable != 0) {
        const std::uint64_t strings = std::uint64_t{symbolTable} + std::uint64_t{symbols} * kSymbolSize;
        std::uint32_t stringsSize = 0;
        if (!reader.U32(strings, &stringsSize)) return truncated();
        end = std::max(end, strings + std::max<std::uint32_t>(stringsSize, 4));
    }
    if (end > file.size()) return truncated();
    info->Kind = ImageKind::Pe;
    info->ImageEnd = static_cast<std::size_t>(end);
    return true;
}

bool ReadSetupTrailer(std::span<const std::uint8_t> file, Trailer* trailer, std::string* error) {
    ImageInfo image;
    if (!InspectImage(file, &image, error)) return false;
    if (image.Kind == ImageKind::Pe && image.ImageEnd == file.size()) {
        *error = "the setup program has no catalogue trailer (it is not sealed)";
        return false;
    }
    Trailer parsed;
    if (!ParseTrailer(file, &parsed, error)) return false;
    if (image.Kind == ImageKind::Pe && parsed.Start != image.ImageEnd) {
        *error = "the catalogue trailer does not line up with the end of the program image (" +
                 std::to_string(file.size() - image.ImageEnd) + " bytes behind the image, the trailer claims " +
                 std::to_string(file.size() - parsed.Start) + ")";
        return false;
    }
    *trailer = std::move(parsed);
    return true;
}

bool SealSetup(std::span<const std::uint8_t> program, std::span<const std::uint8_t> trailer,
               std::vector<std::uint8_t>* sealed, std::string* error) {
    ImageInfo image;
    if (!InspectImage(program, &image, error)) return false;
    if (image.Kind != ImageKind::Pe) {
        *error = "the setup program is not a Windows program (no PE headers)";
        return false;
    }
    if (image.ImageEnd != program.size()) {
        *error = "the setup program already carries " + std::to_string(program.size() - image.ImageEnd) +
                 " bytes behind its image (sealed before?)";
        return false;
    }
    Trailer parsed;
    if (!ParseTrailer(trailer, &parsed, error)) return false;
    if (parsed.Start != 0) {
        *error = "the trailer file holds " + std::to_string(parsed.Start) + " bytes more than its catalogue";
        return false;
    }
    std::vector<std::uint8_t> bytes(program.begin(), program.end());
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    *sealed = std::move(bytes);
    return true;
}
