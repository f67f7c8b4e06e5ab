/*
 * Lays out and reads back the record blocks. BuildRecordBlock writes the magic, six little-endian
 * header numbers and the content, then pads with zeros to the capacity. ParseRecordBlock checks
 * that header field by field and gives the content as a span into the block. RecordWriter and
 * RecordReader make and read the content itself; the reader's failure sticks once a read runs past
 * the end. The uninstall record's encoder and decoder walk its fields in one fixed order, and
 * UninstallFieldList names that order.
 */
#include "payload/record_block.h"

#include "payload/catalogue_format.h"
#include "payload/crc32.h"

#include <cstring>

namespace {

constexpr std::uint8_t kMagic[8] = {'H', 'E', 'R', 'D', 'R', 'E', 'C', 0};

// Callers check first that the four bytes at `at` lie inside the span.
std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(ReadInt32Le(bytes.data() + at));
}

} // namespace

void RecordWriter::Number(std::uint32_t value) {
    std::uint8_t bytes[4];
    // The cast keeps the bit pattern, so a value above INT32_MAX comes back unchanged through
    // U32At.
    WriteInt32Le(bytes, static_cast<std::int32_t>(value));
    Bytes_.insert(Bytes_.end(), bytes, bytes + 4);
}

void RecordWriter::Text(const std::string& text) {
    // The length is cut to 16 bits and exactly that many bytes follow it, so length and bytes
    // still agree: a 65537-byte text is written as length 1 and one byte.
    const auto length = static_cast<std::uint16_t>(text.size());
    Bytes_.push_back(static_cast<std::uint8_t>(length));
    Bytes_.push_back(static_cast<std::uint8_t>(length >> 8));
    Bytes_.insert(Bytes_.end(), text.begin(), text.begin() + length);
}

bool RecordReader::Number(std::uint32_t* value) {
    // At_ only moves past bytes already checked, so the subtraction cannot wrap; clearing Ok_
    // makes every later read fail too.
    if (!Ok_ || Content_.size() - At_ < 4) return Ok_ = false;
    *value = U32At(Content_, At_);
    At_ += 4;
    return true;
}

bool RecordReader::Text(std::string* text) {
    if (!Ok_ || Content_.size() - At_ < 2) return Ok_ = false;
    const std::size_t length = Content_[At_] | std::size_t{Content_[At_ + 1]} << 8;
    At_ += 2;
    // At_ has already moved past the length field, but with Ok_ cleared nothing more is read.
    if (Content_.size() - At_ < length) return Ok_ = false;
    text->assign(reinterpret_cast<const char*>(Content_.data() + At_), length);
    At_ += length;
    return true;
}

RecordBlockFault ParseRecordBlock(std::span<const std::uint8_t> block, std::uint32_t kind, std::uint32_t fieldList,
                                  RecordBlockHeader* header, std::span<const std::uint8_t>* content) {
    if (block.size() < kRecordBlockHeaderSize) return RecordBlockFault::TooShort;
    if (std::memcmp(block.data(), kMagic, sizeof kMagic) != 0) return RecordBlockFault::NoMagic;
    RecordBlockHeader read;
    read.Version = U32At(block, 8);
    read.Kind = U32At(block, 12);
    read.Capacity = U32At(block, 16);
    read.FieldList = U32At(block, 20);
    read.Length = U32At(block, 24);
    read.Crc = U32At(block, 28);
    *header = read;
    if (read.Version != kRecordBlockVersion) return RecordBlockFault::Version;
    if (read.Kind != kind) return RecordBlockFault::Kind;
    // A capacity that covers the header and lies within the given bytes bounds the content below.
    // It also keeps the next subtraction from wrapping: a capacity of 2048 allows at most 2016
    // content bytes.
    if (read.Capacity < kRecordBlockHeaderSize || read.Capacity > block.size()) return RecordBlockFault::Capacity;
    if (fieldList != kAnyFieldList && read.FieldList != fieldList) return RecordBlockFault::FieldList;
    if (read.Length > read.Capacity - kRecordBlockHeaderSize) return RecordBlockFault::Length;
    const auto bytes = block.subspan(kRecordBlockHeaderSize, read.Length);
    if (Crc32(bytes) != read.Crc) return RecordBlockFault::Checksum;
    *content = bytes;
    return RecordBlockFault::None;
}

bool BuildRecordBlock(std::uint32_t kind, std::uint32_t fieldList, std::uint32_t capacity,
                      std::span<const std::uint8_t> content, std::vector<std::uint8_t>* block) {
    // These are the parser's bounds: a capacity of 3072 takes at most 3040 content bytes.
    if (capacity < kRecordBlockHeaderSize || content.size() > capacity - kRecordBlockHeaderSize) return false;
    std::vector<std::uint8_t> bytes(capacity, 0);
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    const std::uint32_t numbers[] = {kRecordBlockVersion, kind,
                                     capacity,            fieldList,
                                     static_cast<std::uint32_t>(content.size()), Crc32(content)};
    // The six numbers land at offsets 8 to 28, where ParseRecordBlock reads them.
    for (std::size_t i = 0; i < std::size(numbers); ++i)
        WriteInt32Le(bytes.data() + 8 + 4 * i, static_cast<std::int32_t>(numbers[i]));
    std::copy(content.begin(), content.end(), bytes.begin() + kRecordBlockHeaderSize);
    *block = std::move(bytes);
    return true;
}

std::uint32_t FieldListCrc(std::span<const std::string> namesAndKinds) {
    std::uint32_t crc = 0;
    for (const std::string& field : namesAndKinds) {
        // The ';' keeps different splits apart: {"ab","c"} and {"a","bc"} feed different bytes.
        const std::string entry = field + ';';
        crc = Crc32Update(crc, std::span(reinterpret_cast<const std::uint8_t*>(entry.data()), entry.size()));
    }
    return crc;
}

std::uint32_t UninstallFieldList() {
    // Not a static local: its guard would link the thread library's locks into the uninstaller.
    const std::string fields[] = {"ProductName:t", "MainProgramFile:t", "JoinedArchiveFile:t", "Files:n(place:n,name:t)"};
    // These strings must follow the encoder's order; changing a field changes the CRC.
    return FieldListCrc(fields);
}

std::vector<std::uint8_t> EncodeUninstallRecord(const UninstallRecord& record) {
    RecordWriter writer;
    writer.Text(record.ProductName);
    writer.Text(record.MainProgramFile);
    writer.Text(record.JoinedArchiveFile);
    writer.Number(static_cast<std::uint32_t>(record.Files.size()));
    for (const UninstallRecord::File& file : record.Files) {
        // Help is written as 1 and every other place as 0; the decoder accepts only these two
        // values.
        writer.Number(file.Place == FilePlace::Help ? 1 : 0);
        writer.Text(file.Name);
    }
    return writer.Bytes();
}

bool DecodeUninstallRecord(std::span<const std::uint8_t> content, UninstallRecord* record) {
    RecordReader reader(content);
    UninstallRecord read;
    std::uint32_t count = 0;
    if (!reader.Text(&read.ProductName) || !reader.Text(&read.MainProgramFile) ||
        !reader.Text(&read.JoinedArchiveFile) || !reader.Number(&count))
        return false;
    // Each file takes at least six bytes: a count beyond that is a damaged block, not a reason to allocate.
    if (count > content.size() / 6) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t place = 0;
        UninstallRecord::File file{FilePlace::Destination, {}};
        if (!reader.Number(&place) || place > 1 || !reader.Text(&file.Name)) return false;
        file.Place = place == 1 ? FilePlace::Help : FilePlace::Destination;
        read.Files.push_back(std::move(file));
    }
    // Bytes left over after the last file make the content invalid.
    if (!reader.Complete()) return false;
    *record = std::move(read);
    return true;
}
