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

// Little-endian reads that never ask the source for a byte outside the file. A read that cannot be made gives 0
// and marks the reader failed, so that a run of reads needs one test after it.
class HeaderReader {
public:
    explicit HeaderReader(ByteSource& file) : File_(file), FullSize_(file.Size()) {
        Size_ = FullSize_ <= kLargestImage ? static_cast<std::uint32_t>(FullSize_) : 0;
    }
    std::uint64_t FullSize() const { return FullSize_; }
    std::uint32_t Size() const { return Size_; }
    bool Failed() const { return Failed_; }
    bool Inside(std::uint32_t at, std::uint32_t count) const { return at <= Size_ && count <= Size_ - at; }
    bool Bytes(std::uint32_t at, std::uint8_t* out, std::uint32_t count) {
        return Inside(at, count) && File_.ReadAt(at, std::span(out, count));
    }
    // A 16-bit (width 2) or 32-bit (width 4) number.
    std::uint32_t Get(std::uint32_t at, std::uint32_t width) {
        std::uint8_t bytes[4] = {};
        if (!Bytes(at, bytes, width)) {
            Failed_ = true;
            return 0;
        }
        return static_cast<std::uint32_t>(ReadInt32Le(bytes));
    }

private:
    ByteSource& File_;
    std::uint64_t FullSize_;
    std::uint32_t Size_; // 0 for a file too large to be a PE program
    bool Failed_ = false;
};

bool ReadImage(HeaderReader& reader, ImageInfo* info) {
    *info = ImageInfo{};
    if (reader.Get(0, 2) != 0x5A4D) return true; // "MZ"
    const std::uint32_t size = reader.Size();
    const std::uint32_t peOffset = reader.Get(0x3C, 4);
    if (reader.Get(peOffset, 4) != 0x00004550) return false; // "PE\0\0"
    const std::uint32_t coff = peOffset + 4;
    const std::uint32_t sections = reader.Get(coff + 2, 2);
    const std::uint32_t symbolTable = reader.Get(coff + 8, 4);
    const std::uint32_t symbols = reader.Get(coff + 12, 4);
    const std::uint32_t optionalSize = reader.Get(coff + 16, 2);
    const std::uint32_t optional = coff + 20;
    const std::uint32_t table = optional + optionalSize;
    if (reader.Failed() || table > size || sections > (size - table) / kSectionHeaderSize) return false;
    std::uint32_t end = table + sections * kSectionHeaderSize;
    for (std::uint32_t at = table; at < table + sections * kSectionHeaderSize; at += kSectionHeaderSize) {
        const std::uint32_t rawSize = reader.Get(at + 16, 4);
        const std::uint32_t rawPointer = reader.Get(at + 20, 4);
        if (rawSize == 0) continue;
        if (!reader.Inside(rawPointer, rawSize)) return false;
        end = std::max(end, rawPointer + rawSize);
    }
    // Unstripped MinGW programs keep a COFF symbol table and its string table behind the sections.
    if (symbolTable != 0) {
        if (symbolTable > size || symbols > (size - symbolTable) / kSymbolSize) return false;
        const std::uint32_t strings = symbolTable + symbols * kSymbolSize;
        const std::uint32_t stringsSize = std::max<std::uint32_t>(reader.Get(strings, 4), 4);
        if (!reader.Inside(strings, stringsSize)) return false;
        end = std::max(end, strings + stringsSize);
    }
    if (reader.Failed()) return false;
    // The security directory, when the optional header (inside the file, before the section table) holds one:
    // its kind decides where the data directories begin, and one too short for the fifth has none.
    const std::uint32_t magic = optionalSize >= 2 ? reader.Get(optional, 2) : 0;
    const std::uint32_t countAt = magic == kPe32Magic ? 92 : magic == kPe32PlusMagic ? 108 : 0;
    const std::uint32_t entryAt = countAt + 4 + kSecurityDirectory * 8;
    if (countAt != 0 && entryAt + 8 <= optionalSize && reader.Get(optional + countAt, 4) > kSecurityDirectory) {
        info->CertificateOffset = reader.Get(optional + entryAt, 4);
        info->CertificateSize = reader.Get(optional + entryAt + 4, 4);
    }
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
