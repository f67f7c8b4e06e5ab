// Where the trailer ends in a setup program's file, unsigned and signed, on forged PE files: the signing
// tool's padding, and security directories that a damaged or hostile file may hold.
#include "payload/catalogue_format.h"
#include "payload/image_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPeOffset = 0x40;
constexpr std::size_t kOptional = kPeOffset + 4 + 20;
constexpr std::size_t kSectionStart = 0x200; // the one section's raw data

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) { WriteInt32Le(&bytes[at], static_cast<std::int32_t>(value)); }

struct Forgery {
    bool Pe32Plus = false;
    std::uint32_t DirectoryCount = 16;
    std::uint32_t OptionalSize = 0; // 0: the full header for the kind
    std::uint32_t SectionSize = 0x200; // the image ends at 0x200 + SectionSize
    int Entries = 1;
    std::int32_t DecodedSize = 0x00012300; // low byte zero, like the padding
    std::optional<std::uint32_t> TableOffset; // default: where the signing tool puts it
    std::optional<std::uint32_t> TableSize;   // default: up to the file's end
    std::size_t TableBytes = 24;
    std::size_t Appended = 0;        // bytes behind the table
    int PaddingByte = -1;            // >= 0: this value in the last padding byte
    int CountDelta = 0;              // added to the trailer's count byte
};

struct Forged {
    Bytes File;
    std::size_t TrailerEnd = 0;
};

// headers | section | trailer | zero padding to 8 bytes | certificate table | appended bytes
Forged Forge(const Forgery& f) {
    Bytes file(kSectionStart + f.SectionSize, 0);
    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 0x3C, kPeOffset);
    file[kPeOffset] = 'P';
    file[kPeOffset + 1] = 'E';
    const std::size_t coff = kPeOffset + 4;
    file[coff + 2] = 1; // one section
    const std::uint32_t optionalSize = f.OptionalSize ? f.OptionalSize : (f.Pe32Plus ? 240u : 224u);
    file[coff + 16] = static_cast<std::uint8_t>(optionalSize);
    file[kOptional] = 0x0B;
    file[kOptional + 1] = f.Pe32Plus ? 0x02 : 0x01;
    const std::size_t directories = kOptional + (f.Pe32Plus ? 112 : 96);
    Put32(file, directories - 4, f.DirectoryCount);
    const std::size_t section = kOptional + optionalSize;
    Put32(file, section + 16, f.SectionSize);
    Put32(file, section + 20, kSectionStart);

    for (int i = 0; i < f.Entries; ++i) {
        Bytes record(kEntryRecordSize, 0);
        record[0] = 1;
        record[1] = static_cast<std::uint8_t>('A' + i);
        file.insert(file.end(), record.begin(), record.end());
    }
    Bytes tail(kTrailerTailSize, 0);
    tail[0] = static_cast<std::uint8_t>(f.Entries + f.CountDelta);
    WriteInt32Le(&tail[1], f.DecodedSize);
    file.insert(file.end(), tail.begin(), tail.end());
    Forged forged;
    forged.TrailerEnd = file.size();
    while (file.size() % 8 != 0) file.push_back(0);
    if (f.PaddingByte >= 0 && file.size() > forged.TrailerEnd) file.back() = static_cast<std::uint8_t>(f.PaddingByte);
    const std::size_t table = file.size();
    file.resize(file.size() + f.TableBytes, 0x5A);
    file.resize(file.size() + f.Appended, 0x33);
    const std::uint32_t offset = f.TableOffset.value_or(static_cast<std::uint32_t>(table));
    Put32(file, directories + 4 * 8, offset);
    Put32(file, directories + 4 * 8 + 4, f.TableSize.value_or(static_cast<std::uint32_t>(file.size()) - offset));
    forged.File = std::move(file);
    return forged;
}

// Fails the test on any read outside the file: the reader must check every length itself.
class CheckedSource final : public ByteSource {
public:
    explicit CheckedSource(const Bytes& bytes) : Bytes_(bytes), Inner_(bytes) {}
    std::uint64_t Size() override { return Bytes_.size(); }
    bool ReadAt(std::uint32_t offset, std::span<std::uint8_t> bytes) override {
        EXPECT_LE(offset + bytes.size(), Bytes_.size()) << "read of " << bytes.size() << " bytes at " << offset;
        return Inner_.ReadAt(offset, bytes);
    }

private:
    const Bytes& Bytes_;
    SpanSource Inner_;
};

enum class Expect { Unsigned, Signed, Damaged };

struct Case {
    const char* Name;
    Forgery File;
    Expect Result;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

class TrailerEndCases : public testing::TestWithParam<Case> {};

TEST_P(TrailerEndCases, FindsTheTrailerOrRefuses) {
    const Case& c = GetParam();
    const Forged forged = Forge(c.File);
    CheckedSource source(forged.File);
    const TrailerEnd end = LocateTrailerEnd(source);
    switch (c.Result) {
    case Expect::Unsigned:
        EXPECT_EQ(end.Placement, TrailerPlacement::Unsigned);
        EXPECT_EQ(end.End, forged.File.size());
        break;
    case Expect::Signed:
        EXPECT_EQ(end.Placement, TrailerPlacement::Signed) << static_cast<int>(end.Fault);
        EXPECT_EQ(end.End, forged.TrailerEnd);
        break;
    case Expect::Damaged:
        EXPECT_EQ(end.Placement, TrailerPlacement::Damaged);
        EXPECT_NE(end.Fault, TrailerFault::None);
        break;
    }
}

Forgery Entries(int entries, std::int32_t decoded = 0x00012300) {
    Forgery f;
    f.Entries = entries;
    f.DecodedSize = decoded;
    return f;
}

template <typename Edit>
Forgery With(Edit edit) {
    Forgery f;
    edit(f);
    return f;
}

// Behind the 0x400-byte image a trailer of N entries ends at 0x405 + 28 N: 7 bytes of padding for odd N, 3 for
// even N. A decoded length whose last bytes are zeros looks like more padding.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TrailerEndCases,
    testing::Values(
        Case{"Unsigned", With([](Forgery& f) { f.TableOffset = 0, f.TableSize = 0, f.TableBytes = 0; }),
             Expect::Unsigned},
        Case{"SignedPadding7", Entries(1), Expect::Signed},
        Case{"SignedPadding3", Entries(2), Expect::Signed},
        Case{"SignedPadding0", With([](Forgery& f) { f.SectionSize = 0x203; }), Expect::Signed},
        Case{"SignedPadding3DecodedEndsInZeros", Entries(2, 0x00010000), Expect::Signed},
        Case{"SignedPadding7AllZeroTail", Entries(3, 0), Expect::Signed},
        Case{"SignedPe32Plus", With([](Forgery& f) { f.Pe32Plus = true, f.Entries = 4; }), Expect::Signed},
        Case{"SignedNoEntries", Entries(0), Expect::Signed},
        Case{"SignedFullCatalogue", Entries(255), Expect::Signed},
        // A table that does not end the file is no signature of this file's end: read as always.
        Case{"TableDoesNotEndTheFile", With([](Forgery& f) { f.Appended = 9, f.TableSize = 24; }), Expect::Unsigned},
        Case{"TablePointsOutsideTheFile", With([](Forgery& f) { f.TableOffset = 0x7FFFFFF0, f.TableSize = 24; }), Expect::Unsigned},
        Case{"AbsurdTableSize", With([](Forgery& f) { f.TableSize = 0xFFFFFFFF; }), Expect::Unsigned},
        Case{"TableSizeWrapsAt32Bits", With([](Forgery& f) { f.TableOffset = 0x10, f.TableSize = 0xFFFFFFF8; }),
             Expect::Unsigned},
        Case{"DirectoryCountTooSmall", With([](Forgery& f) { f.DirectoryCount = 4; }), Expect::Unsigned},
        Case{"OptionalHeaderTooShort", With([](Forgery& f) { f.OptionalSize = 96 + 4 * 8; }), Expect::Unsigned},
        // A table that ends the file but leaves no trailer of this program before it: refused.
        Case{"TableStartsInsideTheImage", With([](Forgery& f) { f.TableOffset = 0x300; }),
             Expect::Damaged},
        Case{"PaddingNotZero", With([](Forgery& f) { f.PaddingByte = 1; }), Expect::Damaged},
        Case{"CountDoesNotFit", With([](Forgery& f) { f.Entries = 2, f.CountDelta = 1; }), Expect::Damaged}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST(TrailerEnd, EveryPaddingLengthIsFoundExactly) {
    // Images of 0x400 to 0x407 bytes put the trailer's end at every remainder modulo 8; the decoded length 0 makes
    // the trailer's last four bytes zeros, as the padding is.
    std::vector<bool> seen(8, false);
    for (std::uint32_t extra = 0; extra < 8; ++extra) {
        for (int entries : {0, 1, 9}) {
            Forgery f = Entries(entries, 0);
            f.SectionSize = 0x200 + extra;
            const Forged forged = Forge(f);
            seen[forged.File.size() - f.TableBytes - forged.TrailerEnd] = true;
            CheckedSource source(forged.File);
            const TrailerEnd end = LocateTrailerEnd(source);
            EXPECT_EQ(end.Placement, TrailerPlacement::Signed) << extra << "/" << entries << ": fault "
                                                               << static_cast<int>(end.Fault);
            EXPECT_EQ(end.End, forged.TrailerEnd) << extra << "/" << entries;
        }
    }
    for (std::size_t padding = 0; padding < 8; ++padding) EXPECT_TRUE(seen[padding]) << padding;
}

TEST(TrailerEnd, TruncatedSignedFilesAreReadInsideTheirBounds) {
    // Cut from the end: the directory then names a table that no longer ends the file, or headers that are gone.
    const Forged forged = Forge(Entries(3));
    for (std::size_t cut = 0; cut < forged.File.size(); cut += 7) {
        const Bytes file(forged.File.begin(), forged.File.end() - static_cast<std::ptrdiff_t>(cut));
        CheckedSource source(file);
        const TrailerEnd end = LocateTrailerEnd(source);
        EXPECT_EQ(end.Placement, cut == 0 ? TrailerPlacement::Signed : TrailerPlacement::Unsigned) << cut;
    }
}

} // namespace
