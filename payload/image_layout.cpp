#include "payload/image_layout.h"

#include "payload/catalogue_format.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kSymbolSize = 18;
constexpr std::uint32_t kPe32Magic = 0x10B;
constexpr std::uint32_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kSecurityDirectory = 4;
// The signing tool's padding: the certificate table starts on an 8-byte boundary.
constexpr std::uint64_t kMaxPadding = 7;

// Little-endian reads that never ask the source for a byte outside the file.
class HeaderReader {
public:
    explicit HeaderReader(ByteSource& file) : File_(file), Size_(file.Size()) {}
    std::uint64_t Size() const { return Size_; }
    bool Inside(std::uint64_t at, std::uint64_t count) const { return at <= Size_ && count <= Size_ - at; }
    bool Bytes(std::uint64_t at, std::span<std::uint8_t> out) {
        return Inside(at, out.size()) && File_.ReadAt(at, out);
    }
    bool U16(std::uint64_t at, std::uint32_t* value) {
        std::array<std::uint8_t, 2> bytes{};
        if (!Bytes(at, bytes)) return false;
        *value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8;
        return true;
    }
    bool U32(std::uint64_t at, std::uint32_t* value) {
        std::array<std::uint8_t, 4> bytes{};
        if (!Bytes(at, bytes)) return false;
        *value = static_cast<std::uint32_t>(ReadInt32Le(bytes.data()));
        return true;
    }

private:
    ByteSource& File_;
    std::uint64_t Size_;
};

// The security directory, when the optional header holds one: the optional header's kind decides where its
// data directories begin, and a header too short for the fifth has none.
void ReadSecurityDirectory(HeaderReader& reader, std::uint64_t optional, std::uint32_t optionalSize, ImageInfo* info) {
    std::uint32_t magic = 0;
    if (optionalSize < 2 || !reader.U16(optional, &magic)) return;
    std::uint64_t countAt = 0;
    if (magic == kPe32Magic) countAt = 92;
    else if (magic == kPe32PlusMagic) countAt = 108;
    else return;
    const std::uint64_t entryAt = countAt + 4 + kSecurityDirectory * 8;
    std::uint32_t count = 0;
    if (entryAt + 8 > optionalSize || !reader.U32(optional + countAt, &count) || count <= kSecurityDirectory) return;
    std::uint32_t offset = 0, size = 0;
    if (!reader.U32(optional + entryAt, &offset) || !reader.U32(optional + entryAt + 4, &size)) return;
    info->CertificateOffset = offset;
    info->CertificateSize = size;
}

} // namespace

bool SpanSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    if (offset > Bytes_.size() || bytes.size() > Bytes_.size() - offset) return false;
    std::copy_n(Bytes_.begin() + static_cast<std::ptrdiff_t>(offset), bytes.size(), bytes.begin());
    return true;
}

namespace {

// InspectImage without its message, for the installer: false for a file that starts like a PE program but whose
// headers or sections reach past its end.
bool ReadImage(HeaderReader& reader, ImageInfo* info) {
    *info = ImageInfo{};
    std::uint32_t mz = 0;
    if (!reader.U16(0, &mz) || mz != 0x5A4D) return true; // "MZ"
    std::uint32_t peOffset = 0, signature = 0;
    if (!reader.U32(0x3C, &peOffset) || !reader.U32(peOffset, &signature)) return false;
    if (signature != 0x00004550) return false; // "PE\0\0"
    const std::uint64_t coff = std::uint64_t{peOffset} + 4;
    std::uint32_t sections = 0, symbolTable = 0, symbols = 0, optionalSize = 0;
    if (!reader.U16(coff + 2, &sections) || !reader.U32(coff + 8, &symbolTable) || !reader.U32(coff + 12, &symbols) ||
        !reader.U16(coff + 16, &optionalSize))
        return false;
    const std::uint64_t optional = coff + 20;
    const std::uint64_t table = optional + optionalSize;
    std::uint64_t end = table + sections * kSectionHeaderSize;
    for (std::uint32_t i = 0; i < sections; ++i) {
        std::uint32_t rawSize = 0, rawPointer = 0;
        if (!reader.U32(table + i * kSectionHeaderSize + 16, &rawSize) ||
            !reader.U32(table + i * kSectionHeaderSize + 20, &rawPointer))
            return false;
        if (rawSize > 0) end = std::max(end, std::uint64_t{rawPointer} + rawSize);
    }
    // Unstripped MinGW programs keep a COFF symbol table and its string table behind the sections.
    if (symbolTable != 0) {
        const std::uint64_t strings = std::uint64_t{symbolTable} + std::uint64_t{symbols} * kSymbolSize;
        std::uint32_t stringsSize = 0;
        if (!reader.U32(strings, &stringsSize)) return false;
        end = std::max(end, strings + std::max<std::uint32_t>(stringsSize, 4));
    }
    if (end > reader.Size()) return false;
    ReadSecurityDirectory(reader, optional, optionalSize, info);
    info->Kind = ImageKind::Pe;
    info->ImageEnd = end;
    return true;
}

} // namespace

bool InspectImage(ByteSource& file, ImageInfo* info, std::string* error) {
    HeaderReader reader(file);
    if (ReadImage(reader, info)) return true;
    *info = ImageInfo{};
    *error = "the setup program is truncated or its PE headers are corrupt";
    return false;
}

TrailerEnd LocateTrailerEnd(ByteSource& file) {
    HeaderReader reader(file);
    const TrailerEnd unsigned_{TrailerPlacement::Unsigned, reader.Size()};
    ImageInfo image;
    if (!ReadImage(reader, &image) || image.Kind != ImageKind::Pe) return unsigned_;
    const std::uint64_t table = image.CertificateOffset;
    // Only a table that ends the file moves the trailer. One that does not (bytes appended after signing, a
    // directory that points elsewhere or claims an absurd size) leaves the file to be read as it always was.
    if (table == 0 || image.CertificateSize == 0 || table + image.CertificateSize != reader.Size())
        return unsigned_;

    const auto damaged = [](TrailerFault fault) { return TrailerEnd{TrailerPlacement::Damaged, 0, fault}; };
    const std::uint64_t start = image.ImageEnd;
    if (table < start + kTrailerTailSize) return damaged(TrailerFault::NoRoom);
    const std::uint64_t padding = (table - start - kTrailerTailSize) % kEntryRecordSize;
    if (padding > kMaxPadding) return damaged(TrailerFault::NoEnd);
    const std::uint64_t end = table - padding;
    std::array<std::uint8_t, 1> count{};
    if (!reader.Bytes(end - kTrailerTailSize, count)) return damaged(TrailerFault::Unreadable);
    if (TrailerSize(count[0]) != end - start) return damaged(TrailerFault::CountMismatch);
    std::array<std::uint8_t, kMaxPadding> pad{};
    const auto padBytes = std::span(pad).first(static_cast<std::size_t>(padding));
    if (!reader.Bytes(end, padBytes)) return damaged(TrailerFault::Unreadable);
    if (std::any_of(padBytes.begin(), padBytes.end(), [](std::uint8_t b) { return b != 0; }))
        return damaged(TrailerFault::PaddingNotZero);
    return {TrailerPlacement::Signed, end, TrailerFault::None};
}
