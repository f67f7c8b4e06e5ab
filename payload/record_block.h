#pragma once
// The block in which a setup program or uninstaller stub carries its record, so that herdpack can write a
// product's record into a built program instead of compiling one. The block is the whole of the program's
// ".herdrec" section (herdpack finds it there; the program reads its own through a symbol):
//
//   offset  size  field
//        0     8  magic "HERDREC" and a 0 byte
//        8     4  layout version of this header and its encoding (kRecordBlockVersion)
//       12     4  kind: 1 the setup program's configuration, 2 the uninstaller's product list
//       16     4  capacity: the block's whole size, header included
//       20     4  field list: a CRC-32 of the record's field names and kinds, so that a stub and a herdpack
//                 of different field lists refuse each other
//       24     4  content length in bytes
//       28     4  CRC-32 of the content
//       32     -  content, then zero bytes to the capacity
//
// All numbers little-endian. Content is a sequence of 32-bit numbers and texts (a 16-bit length, then the bytes,
// no terminator), in an order that the record's kind fixes.
#include "payload/file_placement.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr std::uint32_t kRecordBlockVersion = 1;
inline constexpr std::size_t kRecordBlockHeaderSize = 32;
inline constexpr std::uint32_t kSetupRecordKind = 1;
inline constexpr std::uint32_t kUninstallRecordKind = 2;
// Room for the texts: the sample's record takes 1,712 bytes of the setup program's block, its file list 195 of the
// uninstaller's (about 90 files fit). Every byte of room is a byte of SETUP.EXE on the first disk.
inline constexpr std::uint32_t kSetupRecordCapacity = 3072;
inline constexpr std::uint32_t kUninstallRecordCapacity = 2048;
// The PE section that holds the block, a name of at most 8 bytes.
inline constexpr char kRecordSectionName[] = ".herdrec";

// Writes a record's content; texts longer than 65535 bytes are the caller's to refuse.
class RecordWriter {
public:
    void Number(std::uint32_t value);
    void Text(const std::string& text);
    const std::vector<std::uint8_t>& Bytes() const { return Bytes_; }

private:
    std::vector<std::uint8_t> Bytes_;
};

// Reads a record's content, bounds-checked: a read past the end fails, and so does every read after it.
class RecordReader {
public:
    explicit RecordReader(std::span<const std::uint8_t> content) : Content_(content) {}
    bool Number(std::uint32_t* value);
    bool Text(std::string* text);
    // Every byte read, none past the end.
    bool Complete() const { return Ok_ && At_ == Content_.size(); }

private:
    std::span<const std::uint8_t> Content_;
    std::size_t At_ = 0;
    bool Ok_ = true;
};

// Why a block is refused, for herdpack's one-line messages.
enum class RecordBlockFault { None, TooShort, NoMagic, Version, Kind, Capacity, FieldList, Length, Checksum };

struct RecordBlockHeader {
    std::uint32_t Version = 0;
    std::uint32_t Kind = 0;
    std::uint32_t Capacity = 0;
    std::uint32_t FieldList = 0;
    std::uint32_t Length = 0;
    std::uint32_t Crc = 0;
};

// A program reading its own block leaves the field list to herdpack, which checked it when it wrote the block.
inline constexpr std::uint32_t kAnyFieldList = 0;

// Checks the block's header against what the reader expects and gives its content.
RecordBlockFault ParseRecordBlock(std::span<const std::uint8_t> block, std::uint32_t kind, std::uint32_t fieldList,
                                  RecordBlockHeader* header, std::span<const std::uint8_t>* content);

// The block of a record's content; false when the content does not fit the capacity.
bool BuildRecordBlock(std::uint32_t kind, std::uint32_t fieldList, std::uint32_t capacity,
                      std::span<const std::uint8_t> content, std::vector<std::uint8_t>* block);

// The CRC-32 that names a field list: each field's name and kind letter, in order.
std::uint32_t FieldListCrc(std::span<const std::string> namesAndKinds);

// The uninstaller's record: the product's name, its main program, the joined archive that an installation's
// journal may name, and every installed file with its place, the main program first.
struct UninstallRecord {
    std::string ProductName;
    std::string MainProgramFile;
    std::string JoinedArchiveFile;
    struct File {
        FilePlace Place;
        std::string Name;
    };
    std::vector<File> Files;
};

std::uint32_t UninstallFieldList();
std::vector<std::uint8_t> EncodeUninstallRecord(const UninstallRecord& record);
bool DecodeUninstallRecord(std::span<const std::uint8_t> content, UninstallRecord* record);
