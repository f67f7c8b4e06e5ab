/*
 * Tests the catalogue trailer: 28-byte entry records (a length byte, a name field of
 * kMaxNameLength bytes, then offset and size as little-endian 32-bit values), followed by a count
 * byte and the 32-bit decoded payload size. ParseTrailer reads the trailer from the end of a file
 * and reports where it starts, SerialiseTrailer writes one from a catalogue, and
 * CheckCatalogueLayout checks that the entries tile the payload. The helpers build records byte by
 * byte, so that malformed input can be made that SerialiseTrailer would refuse to write.
 */
#include "payload/catalogue_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes four little-endian bytes through WriteInt32Le, the same encoder the format uses.
void AppendInt32(Bytes& bytes, std::int32_t value) {
    std::uint8_t le[4];
    WriteInt32Le(le, value);
    bytes.insert(bytes.end(), le, le + 4);
}

// One record with an explicit length byte and name field, so that tests can put arbitrary bytes behind
// the name or claim a length the field cannot hold.
void AppendRecord(Bytes& bytes, std::uint8_t length, const std::string& field, std::int32_t offset, std::int32_t size) {
    // The length byte is written as given, not taken from the field, so the two may disagree.
    bytes.push_back(length);
    std::string padded = field;
    // The field is padded with zeros or cut to kMaxNameLength, so 1 + 19 + 4 + 4 gives the 28-byte
    // record.
    padded.resize(kMaxNameLength, '\0');
    bytes.insert(bytes.end(), padded.begin(), padded.end());
    AppendInt32(bytes, offset);
    AppendInt32(bytes, size);
}

// The worked example: A.DLL (1000, 200) and B.HLP (1200, 50) in a payload of 1250 bytes, with the tail of a
// longer earlier name left behind B.HLP.
Bytes WorkedExample() {
    Bytes bytes;
    AppendRecord(bytes, 5, "A.DLL\x7f\x01garbagebytes", 1000, 200);
    AppendRecord(bytes, 5, "B.HLPLONGERNAME.TXT", 1200, 50);
    // Count 2, then 1250, which is stored as E2 04 00 00.
    bytes.push_back(2);
    AppendInt32(bytes, 1250);
    return bytes;
}

// EXPECT rather than ASSERT: a failed parse is reported and an empty Trailer is returned.
Trailer MustParse(const Bytes& file) {
    Trailer trailer;
    std::string error;
    EXPECT_TRUE(ParseTrailer(file, &trailer, &error)) << error;
    return trailer;
}

TEST(CatalogueFormat, WorkedExampleBytesBehindAnImage) {
    const Bytes trailer = WorkedExample();
    // Two records of 28 bytes plus 5 bytes of count and size give 61.
    ASSERT_EQ(trailer.size(), 61u);
    const Bytes expectedStart{0x05, 'A', '.', 'D', 'L', 'L'};
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), trailer.begin()));
    const Bytes expectedTail{0x02, 0xE2, 0x04, 0x00, 0x00};
    EXPECT_TRUE(std::equal(expectedTail.begin(), expectedTail.end(), trailer.end() - 5));

    // The trailer is placed after 1000 bytes; ParseTrailer finds it from the end, so Start is
    // 1000.
    Bytes file(1000, 0xAA);
    file.insert(file.end(), trailer.begin(), trailer.end());
    const Trailer parsed = MustParse(file);
    EXPECT_EQ(parsed.Start, 1000u);
    EXPECT_EQ(parsed.DecodedSize, 1250);
    ASSERT_EQ(parsed.Catalogue.size(), 2u);
    EXPECT_EQ(parsed.Catalogue[0].Name, "A.DLL");
    EXPECT_EQ(parsed.Catalogue[0].Offset, 1000);
    EXPECT_EQ(parsed.Catalogue[0].Size, 200);
    EXPECT_EQ(parsed.Catalogue[1].Name, "B.HLP"); // the stale tail is not part of the name
    EXPECT_EQ(parsed.Catalogue[1].Offset, 1200);
    EXPECT_EQ(parsed.Catalogue[1].Size, 50);
    std::string error;
    // A covers 1000 to 1200 and B covers 1200 to 1250, which is the decoded size.
    EXPECT_TRUE(CheckCatalogueLayout(parsed.Catalogue, parsed.DecodedSize, &error)) << error;
}

TEST(CatalogueFormat, SerialiseThenParseIsTheIdentity) {
    // Names of 0, 1 and 19 bytes, signed extremes, and repeated names and overlaps, read as stored.
    const PayloadCatalogue catalogue{{"", 0, 0},
                                     {"X", 5, 7},
                                     {"NINETEEN.CHARS.NAME", 0x7FFFFFF0, 0x7FFFFFFF},
                                     {"X", 5, 7}};
    Bytes bytes;
    std::string error;
    // SerialiseTrailer does not check the layout, so overlapping and repeated entries are written
    // as given.
    ASSERT_TRUE(SerialiseTrailer(catalogue, 0x12345678, &bytes, &error)) << error;
    // 4 * 28 + 5 = 117 bytes, with nothing before them, so Start is 0.
    ASSERT_EQ(bytes.size(), TrailerSize(4));
    const Trailer parsed = MustParse(bytes);
    EXPECT_EQ(parsed.Start, 0u);
    EXPECT_EQ(parsed.DecodedSize, 0x12345678);
    ASSERT_EQ(parsed.Catalogue.size(), catalogue.size());
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        EXPECT_EQ(parsed.Catalogue[i].Name, catalogue[i].Name);
        EXPECT_EQ(parsed.Catalogue[i].Offset, catalogue[i].Offset);
        EXPECT_EQ(parsed.Catalogue[i].Size, catalogue[i].Size);
    }
}

TEST(CatalogueFormat, EntryCountsAtTheLimits) {
    // The count is a single byte, so 0 and 255 are its bounds; 256 entries are refused at the end.
    for (const std::size_t count : {std::size_t{0}, std::size_t{255}}) {
        PayloadCatalogue catalogue;
        for (std::size_t i = 0; i < count; ++i)
            catalogue.push_back({"F" + std::to_string(i), static_cast<std::int32_t>(i), 1});
        Bytes bytes;
        std::string error;
        ASSERT_TRUE(SerialiseTrailer(catalogue, 255, &bytes, &error)) << error;
        // 0 entries give 5 bytes and 255 give 255 * 28 + 5 = 7145.
        EXPECT_EQ(bytes.size(), count * 28 + 5);
        const Trailer parsed = MustParse(bytes);
        EXPECT_EQ(parsed.Catalogue.size(), count);
        EXPECT_EQ(parsed.DecodedSize, 255);
        if (count != 0) {
            EXPECT_EQ(parsed.Catalogue.back().Name, "F254");
        }
    }
    PayloadCatalogue tooMany(256, CatalogueEntry{"F", 0, 0});
    Bytes bytes;
    std::string error;
    EXPECT_FALSE(SerialiseTrailer(tooMany, 0, &bytes, &error));
}

TEST(CatalogueFormat, NameFieldNeverReadsPastItself) {
    // A length byte above 19 is cut to the field: the offset that follows is never part of the name.
    for (const std::uint8_t length : {std::uint8_t{19}, std::uint8_t{20}, std::uint8_t{255}}) {
        Bytes record;
        AppendRecord(record, length, "ABCDEFGHIJKLMNOPQRS", 0x41414141, 0x42424242);
        // The span has exactly kEntryRecordSize bytes, one record.
        const CatalogueEntry entry = DecodeEntryRecord(std::span<const std::uint8_t, kEntryRecordSize>(record.data(), 28));
        // Length bytes of 19, 20 and 255 all give the 19 bytes of the field.
        EXPECT_EQ(entry.Name, "ABCDEFGHIJKLMNOPQRS");
        // The offset is still read from its own four bytes, after the field.
        EXPECT_EQ(entry.Offset, 0x41414141);
    }
}

TEST(CatalogueFormat, MalformedFilesAreRefusedWithAReason) {
    const Bytes example = WorkedExample();
    Bytes longName = example;
    // Offset 28 is the first byte of the second record: 1 + 19 + 4 + 4.
    longName[28] = 20; // the second record's length byte
    Bytes countTooLarge = example;
    // Offset 56 is the count byte; 3 entries need 3 * 28 + 5 = 89 bytes.
    countTooLarge[56] = 3; // claims 89 bytes in a file of 61
    struct Case {
        const char* What;
        Bytes File;
    };
    const std::vector<Case> cases{
        {"empty file", {}},
        {"shorter than the count and length", {1, 2, 3, 4}},
        {"count larger than the file", countTooLarge},
        {"name length above 19", longName},
    };
    for (const Case& c : cases) {
        Trailer trailer;
        std::string error;
        EXPECT_FALSE(ParseTrailer(c.File, &trailer, &error)) << c.What;
        EXPECT_FALSE(error.empty()) << c.What;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.What;
    }
}

TEST(CatalogueFormat, EveryTruncationOfATrailerIsSafe) {
    // Cut from the front: what is left ends in the same tail, so either it parses or it is refused, and
    // nothing is read outside the buffer (the sanitizers watch).
    const Bytes example = WorkedExample();
    // Every cut of one byte or more leaves fewer than the 61 bytes that the count of 2 requires,
    // so only the uncut trailer parses; a cut of the full size leaves an empty buffer.
    for (std::size_t cut = 0; cut <= example.size(); ++cut) {
        const Bytes file(example.begin() + static_cast<long>(cut), example.end());
        Trailer trailer;
        std::string error;
        EXPECT_EQ(ParseTrailer(file, &trailer, &error), cut == 0) << cut;
    }
}

TEST(CatalogueFormat, SerialiseRefusesWhatTheTrailerCannotHold) {
    struct Case {
        const char* What;
        PayloadCatalogue Catalogue;
        std::int32_t DecodedSize;
    };
    const std::vector<Case> cases{
        {"name of 20 bytes", {{"TWENTY.CHARS.NAME.XY", 0, 1}}, 1},
        {"negative size", {{"A", 0, -1}}, 1},
        {"negative offset", {{"A", -1, 1}}, 1},
        {"negative payload length", {{"A", 0, 0}}, -5},
    };
    for (const Case& c : cases) {
        // The output starts as {9}, so that a refusal is shown to leave it neither cleared nor
        // partly appended.
        Bytes bytes{9};
        std::string error;
        EXPECT_FALSE(SerialiseTrailer(c.Catalogue, c.DecodedSize, &bytes, &error)) << c.What;
        EXPECT_EQ(bytes, Bytes{9}) << c.What;
        EXPECT_FALSE(error.empty()) << c.What;
    }
}

TEST(CatalogueFormat, LayoutCheck) {
    struct Case {
        const char* What;
        PayloadCatalogue Catalogue;
        std::int32_t DecodedSize;
        bool Ok;
    };
    const std::vector<Case> cases{
        {"back to back to the end", {{"A", 10, 5}, {"B", 15, 0}, {"C", 15, 5}}, 20, true},
        {"main program of 0 bytes", {{"A", 0, 20}}, 20, true},
        {"empty catalogue", {}, 20, false},
        {"gap", {{"A", 10, 4}, {"B", 15, 5}}, 20, false},
        {"overlap", {{"A", 10, 6}, {"B", 15, 5}}, 20, false},
        {"ends short of the payload", {{"A", 10, 5}}, 20, false},
        {"ends past the payload", {{"A", 10, 15}}, 20, false},
        {"first offset negative", {{"A", -1, 21}}, 20, false},
        {"negative size", {{"A", 10, -5}, {"B", 5, 15}}, 20, false},
        {"sizes that overflow 32 bits", {{"A", 0, 0x7FFFFFFF}, {"B", 0x7FFFFFFF, 0x7FFFFFFF}}, 0x7FFFFFFF, false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(CheckCatalogueLayout(c.Catalogue, c.DecodedSize, &error), c.Ok) << c.What << ": " << error;
    }
}

} // namespace
