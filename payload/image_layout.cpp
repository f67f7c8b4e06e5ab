#include "payload/image_layout.h"

#include "payload/catalogue_format.h"

#include <algorithm>

namespace {

// A PE file's offsets are 32-bit, and so is all arithmetic here (the i686 setup program pays for 64-bit
// arithmetic in size). A larger file is no PE program to these readers; below this size, a header offset plus
// any 16-bit field and a small constant cannot wrap.
constexpr std::uint64_t kLargestImage = 0xFFFE0000;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kSymbolSize = 18;
constexpr std::uint32_t kPe32Magic = 0x10B;
constexpr std::uint32_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kSecurityDirectory = 4;
// The signing tool's padding: the certificate table starts on an 8-byte boundary.
constexpr std::uint32_t kMaxPadding = 7;

// Little-endian reads that never ask the source for a byte outside the file.
class HeaderReader {
public:
    explicit HeaderReader(ByteSource& file) : File_(file), FullSize_(file.Size()) {
        Size_ = FullSize_ <= kLargestImage ? static_cast<std::uint32_t>(FullSize_) : 0;
    }
    std::uint64_t FullSize() const { return FullSize_; }
    std::uint32_t Size() const { return Size_; }
    bool Inside(std::uint32_t at, std::uint32_t count) const { return at <= Size_ && count <= Size_ - at; }
    bool Bytes(std::uint32_t at, std::uint8_t* out, std::uint32_t count) {
        return Inside(at, count) && File_.ReadAt(at, std::span(out, count));
    }
    bool U16(std::uint32_t at, std::uint32_t* value) {
        std::uint8_t bytes[2];
        if (!Bytes(at, bytes, 2)) return false;
        *value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8;
        return true;
    }
    bool U32(std::uint32_t at, std::uint32_t* value) {
        std::uint8_t bytes[4];
        if (!Bytes(at, bytes, 4)) return false;
        *value = static_cast<std::uint32_t>(ReadInt32Le(bytes));
        return true;
    }

private:
    ByteSource& File_;
    std::uint64_t FullSize_;
    std::uint32_t Size_; // 0 for a file too large to be a PE program
};

// The security directory, when the optional header holds one: the optional header's kind decides where its
// data directories begin, and a header too short for the fifth has none.
void ReadSecurityDirectory(HeaderReader& reader, std::uint32_t optional, std::uint32_t optionalSize, ImageInfo* info) {
    std::uint32_t magic = 0;
    if (optionalSize < 2 || !reader.U16(optional, &magic)) return;
    std::uint32_t countAt = 0;
    if (magic == kPe32Magic) countAt = 92;
    else if (magic == kPe32PlusMagic) countAt = 108;
    else return;
    const std::uint32_t entryAt = countAt + 4 + kSecurityDirectory * 8;
    std::uint32_t count = 0;
    if (entryAt + 8 > optionalSize || !reader.U32(optional + countAt, &count) || count <= kSecurityDirectory) return;
    std::uint32_t offset = 0, size = 0;
    if (!reader.U32(optional + entryAt, &offset) || !reader.U32(optional + entryAt + 4, &size)) return;
    info->CertificateOffset = offset;
    info->CertificateSize = size;
}

bool ReadImage(HeaderReader& reader, ImageInfo* info) {
    *info = ImageInfo{};
    std::uint32_t mz = 0;
    if (!reader.U16(0, &mz) || mz != 0x5A4D) return true; // "MZ"
    const std::uint32_t size = reader.Size();
    std::uint32_t peOffset = 0, signature = 0;
    if (!reader.U32(0x3C, &peOffset) || !reader.U32(peOffset, &signature)) return false;
    if (signature != 0x00004550) return false; // "PE\0\0"
    const std::uint32_t coff = peOffset + 4;
    std::uint32_t sections = 0, symbolTable = 0, symbols = 0, optionalSize = 0;
    if (!reader.U16(coff + 2, &sections) || !reader.U32(coff + 8, &symbolTable) || !reader.U32(coff + 12, &symbols) ||
        !reader.U16(coff + 16, &optionalSize))
        return false;
    const std::uint32_t optional = coff + 20;
    const std::uint32_t table = optional + optionalSize;
    if (table > size || sections > (size - table) / kSectionHeaderSize) return false;
    std::uint32_t end = table + sections * kSectionHeaderSize;
    for (std::uint32_t i = 0; i < sections; ++i) {
        std::uint32_t rawSize = 0, rawPointer = 0;
        if (!reader.U32(table + i * kSectionHeaderSize + 16, &rawSize) ||
            !reader.U32(table + i * kSectionHeaderSize + 20, &rawPointer))
            return false;
        if (rawSize == 0) continue;
        if (!reader.Inside(rawPointer, rawSize)) return false;
        end = std::max(end, rawPointer + rawSize);
    }
    // Unstripped MinGW programs keep a COFF symbol table and its string table behind the sections.
    if (symbolTable != 0) {
        if (symbolTable > size || symbols > (size - symbolTable) / kSymbolSize) return false;
        const std::uint32_t strings = symbolTable + symbols * kSymbolSize;
        std::uint32_t stringsSize = 0;
        if (!reader.U32(strings, &stringsSize)) return false;
        stringsSize = std::max<std::uint32_t>(stringsSize, 4);
        if (!reader.Inside(strings, stringsSize)) return false;
        end = std::max(end, strings + stringsSize);
    }
    ReadSecurityDirectory(reader, optional, optionalSize, info);
    info->Kind = ImageKind::Pe;
    info->ImageEnd = end;
    return true;
}

} // namespace

bool ReadImageInfo(ByteSource& file, ImageInfo* info) {
    HeaderReader reader(file);
    return ReadImage(reader, info);
}

TrailerEnd LocateTrailerEnd(ByteSource& file) {
    HeaderReader reader(file);
    const TrailerEnd unsigned_{TrailerPlacement::Unsigned, reader.FullSize()};
    ImageInfo image;
    if (!ReadImage(reader, &image) || image.Kind != ImageKind::Pe) return unsigned_;
    const std::uint32_t table = image.CertificateOffset;
    // Only a table that ends the file moves the trailer. One that does not (bytes appended after signing, a
    // directory that points elsewhere or claims an absurd size) leaves the file to be read as it always was.
    if (table == 0 || image.CertificateSize == 0 || table > reader.Size() ||
        image.CertificateSize != reader.Size() - table)
        return unsigned_;

    const auto damaged = [](TrailerFault fault) { return TrailerEnd{TrailerPlacement::Damaged, 0, fault}; };
    const auto start = static_cast<std::uint32_t>(image.ImageEnd);
    if (table < start || table - start < kTrailerTailSize) return damaged(TrailerFault::NoRoom);
    const std::uint32_t padding = (table - start - kTrailerTailSize) % kEntryRecordSize;
    if (padding > kMaxPadding) return damaged(TrailerFault::NoEnd);
    const std::uint32_t end = table - padding;
    std::uint8_t bytes[kMaxPadding];
    if (!reader.Bytes(end - kTrailerTailSize, bytes, 1)) return damaged(TrailerFault::Unreadable);
    if (TrailerSize(bytes[0]) != end - start) return damaged(TrailerFault::CountMismatch);
    if (!reader.Bytes(end, bytes, padding)) return damaged(TrailerFault::Unreadable);
    for (std::uint32_t i = 0; i < padding; ++i)
        if (bytes[i] != 0) return damaged(TrailerFault::PaddingNotZero);
    return {TrailerPlacement::Signed, end, TrailerFault::None};
}
