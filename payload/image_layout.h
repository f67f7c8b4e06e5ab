#pragma once
// Where the catalogue trailer lies in a setup program's file. Shared by the installer, which reads its own
// file, and herdpack. An unsigned program:
//
//   headers | sections | (COFF symbols) | trailer                                       <- the file ends
//
// A program signed with Authenticode, whose certificate table must be the file's last part:
//
//   headers | sections | (COFF symbols) | trailer | 0..7 zero bytes | certificate table <- the file ends
//
// The security directory (data directory 4 of the PE optional header) holds the table's file offset and size.
// The signing tool pads the file with zero bytes to a multiple of 8 before it appends the table, so the
// trailer ends 0 to 7 bytes before the table. It also starts where the program image ends, and a trailer is
// 28 * N + 5 bytes long; as 28 is more than 7, exactly one end in those 8 places can belong to it.
#include <cstdint>
#include <span>
#include <string>

// A file for the layout readers: its size, and reads of stretches inside it. The readers never ask for a
// stretch that does not lie inside [0, Size()); a PE program's offsets are 32-bit.
class ByteSource {
public:
    virtual std::uint64_t Size() = 0;
    // false when the read failed (a source may also raise its own error instead).
    virtual bool ReadAt(std::uint32_t offset, std::span<std::uint8_t> bytes) = 0;

protected:
    // Never destroyed through this interface: no virtual destructor for the setup program to carry.
    ~ByteSource() = default;
};

// A file held in memory.
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : Bytes_(bytes) {}
    std::uint64_t Size() override { return Bytes_.size(); }
    bool ReadAt(std::uint32_t offset, std::span<std::uint8_t> bytes) override;

private:
    std::span<const std::uint8_t> Bytes_;
};

enum class ImageKind { NotPe, Pe };

struct ImageInfo {
    ImageKind Kind = ImageKind::NotPe;
    std::uint32_t ImageEnd = 0; // for a PE file: the end of its headers, sections and symbol table
    std::uint32_t CertificateOffset = 0; // the security directory; 0 and 0 when there is none
    std::uint32_t CertificateSize = 0;
};

// InspectImage without a message, for the installer: false for a file that starts like a PE program but whose
// headers or sections reach past its end.
bool ReadImageInfo(ByteSource& file, ImageInfo* info);

// Reads the PE headers, bounds-checked. A file that does not start with "MZ" is NotPe. A file that starts like a
// PE program but whose headers or sections reach past its end is an error (a truncated program).
bool InspectImage(ByteSource& file, ImageInfo* info, std::string* error);
inline bool InspectImage(std::span<const std::uint8_t> file, ImageInfo* info, std::string* error) {
    SpanSource source(file);
    return InspectImage(source, info, error);
}

enum class TrailerPlacement {
    Unsigned, // the trailer ends the file (also for a file whose certificate table does not end it)
    Signed,   // the trailer ends just before the certificate table and its padding
    Damaged,  // a certificate table ends the file, but no trailer of this program ends before it
};

// Why a certificate table that ends the file leaves no trailer before it.
enum class TrailerFault { None, NoRoom, NoEnd, CountMismatch, PaddingNotZero, Unreadable };

struct TrailerEnd {
    TrailerPlacement Placement = TrailerPlacement::Unsigned;
    std::uint64_t End = 0; // one past the trailer's last byte
    TrailerFault Fault = TrailerFault::None;
};

// Where the trailer ends. A file whose headers cannot be read is taken as unsigned.
TrailerEnd LocateTrailerEnd(ByteSource& file);
inline TrailerEnd LocateTrailerEnd(std::span<const std::uint8_t> file) {
    SpanSource source(file);
    return LocateTrailerEnd(source);
}
