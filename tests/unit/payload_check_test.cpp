/*
 * Tests the checksum and check-record helpers that guard a packed set of volumes. Crc32 must
 * reproduce fixed check values and give the same result when fed in pieces. A PackedSet is
 * measured once into a PayloadCheckRecord, and that record then judges other inputs.
 * TrailerMatches compares the record with a catalogue and a decoded length, and VolumeMatches
 * compares it with a VolumeTally of one volume's bytes. A default, empty record accepts any input.
 */
#include "payload/crc32.h"
#include "payload/payload_check.h"
#include "runtime/text_template.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(Crc32, MatchesTheStandardCheckValues) {
    EXPECT_EQ(Crc32(Bytes{}), 0x00000000u);
    EXPECT_EQ(Crc32(Of("123456789")), 0xCBF43926u);
    EXPECT_EQ(Crc32(Of("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    EXPECT_EQ(Crc32(Bytes(32, 0x00)), 0x190A55ADu);
    EXPECT_EQ(Crc32(Bytes(32, 0xFF)), 0xFF6CAB0Bu);
}

TEST(Crc32, ContinuesAcrossPiecesOfAnySize) {
    Bytes data(5000);
    // A pattern that does not repeat within the 5000 bytes, so a chunk boundary in the wrong place
    // would change the result.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
    const std::uint32_t whole = Crc32(data);
    // Pieces of 4999 leave a final 1-byte piece, and pieces of 7 leave a short last piece too,
    // since 5000 is not a multiple of 7.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{2048}, std::size_t{4999}}) {
        // Starting from 0 must equal the CRC of nothing, so the first piece needs no special seed.
        std::uint32_t crc = 0;
        for (std::size_t at = 0; at < data.size(); at += piece)
            crc = Crc32Update(crc, std::span(data).subspan(at, std::min(piece, data.size() - at)));
        EXPECT_EQ(crc, whole) << "pieces of " << piece;
    }
}

// Three volumes of 18, 6 and 1 bytes. The two entries lie back to back (1000 + 200 = 1200, and
// 1200 + 50 = 1250), so 1250 is the decoded size.
struct PackedSet {
    std::vector<Bytes> Volumes{Of("first volume bytes"), Of("second"), Of("3")};
    PayloadCatalogue Catalogue{{"A.DLL", 1000, 200}, {"B.HLP", 1200, 50}};
    std::int32_t DecodedSize = 1250;
    PayloadCheckRecord Check{};

    PackedSet() {
        std::string error;
        EXPECT_TRUE(MeasurePayloadCheck(Volumes, Catalogue, DecodedSize, &Check, &error)) << error;
    }
};

TEST(PayloadCheck, MeasuresEachVolumeAndTheTrailer) {
    const PackedSet set;
    EXPECT_EQ(set.Check.VolumeCount, 3);
    EXPECT_EQ(set.Check.Volumes[0].Size, 18);
    EXPECT_EQ(set.Check.Volumes[0].Crc32, Crc32(set.Volumes[0]));
    EXPECT_EQ(set.Check.Volumes[2].Size, 1);
    EXPECT_EQ(set.Check.DecodedSize, 1250);
    EXPECT_EQ(set.Check.EntryCount, 2);
    EXPECT_TRUE(TrailerMatches(set.Check, set.Catalogue, set.DecodedSize));

    PayloadCheckRecord check{};
    std::string error;
    // Both an empty volume list and a list of four empty volumes must fail, and the second failure
    // must leave an error text.
    EXPECT_FALSE(MeasurePayloadCheck({}, set.Catalogue, 1250, &check, &error));
    EXPECT_FALSE(MeasurePayloadCheck(std::vector<Bytes>(4), set.Catalogue, 1250, &check, &error));
    EXPECT_FALSE(error.empty());
}

TEST(PayloadCheck, ATrailerThatDiffersFromTheBuiltOneIsRefused) {
    const PackedSet set;
    struct Case {
        const char* what;
        PayloadCatalogue catalogue;
        std::int32_t decodedSize;
    };
    // Each case changes one thing from the measured catalogue or length, so every field of the
    // trailer has its own refusal.
    const Case cases[] = {
        {"no trailer at all: count 0, length 0", {}, 0},
        {"another decoded length", set.Catalogue, 1251},
        {"an entry missing", {set.Catalogue[0]}, 1250},
        {"an entry more", {set.Catalogue[0], set.Catalogue[1], {"C.DAT", 1250, 0}}, 1250},
        {"another name", {{"A.DLX", 1000, 200}, set.Catalogue[1]}, 1250},
        {"another offset", {{"A.DLL", 1001, 199}, {"B.HLP", 1200, 50}}, 1250},
        {"a negative size", {{"A.DLL", 1000, -200}, set.Catalogue[1]}, 1250},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(TrailerMatches(set.Check, c.catalogue, c.decodedSize)) << c.what;
    // A configuration without check data (a hand-made one) accepts whatever the trailer says.
    EXPECT_TRUE(TrailerMatches(PayloadCheckRecord{}, {}, 0));
}

TEST(PayloadCheck, AVolumeMustHaveThePackedSizeAndChecksum) {
    const PackedSet set;
    // Feeds a volume to the tally in blocks of the given size, so the verdict must not depend on
    // how the volume was read.
    const auto tally = [](const Bytes& bytes, std::size_t block) {
        VolumeTally t;
        for (std::size_t at = 0; at < bytes.size(); at += block)
            t.Add(std::span(bytes).subspan(at, std::min(block, bytes.size() - at)));
        return t;
    };
    EXPECT_TRUE(VolumeMatches(set.Check, 1, tally(set.Volumes[0], 4)));
    EXPECT_TRUE(VolumeMatches(set.Check, 2, tally(set.Volumes[1], 2048)));
    EXPECT_TRUE(VolumeMatches(set.Check, 3, tally(set.Volumes[2], 1)));

    Bytes flipped = set.Volumes[1];
    flipped[3] ^= 0x10;
    EXPECT_FALSE(VolumeMatches(set.Check, 2, tally(flipped, 2048))) << "a flipped bit";
    // Volume 3's bytes shown as disk 2: the size and checksum both differ from what the record
    // holds for disk 2.
    EXPECT_FALSE(VolumeMatches(set.Check, 2, tally(set.Volumes[2], 2048))) << "another disk";
    EXPECT_FALSE(VolumeMatches(set.Check, 1, tally(Bytes(set.Volumes[0].begin(), set.Volumes[0].end() - 1), 2048)))
        << "a volume cut short";
    Bytes longer = set.Volumes[0];
    longer.push_back(0);
    EXPECT_FALSE(VolumeMatches(set.Check, 1, tally(longer, 2048))) << "a volume with a byte more";
    EXPECT_FALSE(VolumeMatches(set.Check, 1, VolumeTally{})) << "an empty volume";

    // Volumes the configuration holds no data for are not checked.
    EXPECT_TRUE(VolumeMatches(PayloadCheckRecord{}, 1, tally(flipped, 2048)));
    // With only two volumes recorded, disk 3 has no data to compare against and passes whatever it
    // holds.
    PayloadCheckRecord twoVolumes = set.Check;
    twoVolumes.VolumeCount = 2;
    EXPECT_TRUE(VolumeMatches(twoVolumes, 3, tally(flipped, 2048)));
}

TEST(PayloadCheck, AStreamIsCutShortFromTheThirdReadPastItsEnd) {
    // Zero, one or two reads past the end are tolerated, and the third counts as a cut-short
    // stream.
    EXPECT_FALSE(StreamCutShort(0));
    EXPECT_FALSE(StreamCutShort(2));
    EXPECT_TRUE(StreamCutShort(3));
}

TEST(PayloadCheck, DiskTextsNameTheDiskWithoutFormatting) {
    EXPECT_EQ(WithDiskNumber("Disk number %d is damaged.", 2), "Disk number 2 is damaged.");
    // Every "%d" takes the number, while "%s", "100%" and a lone trailing "%" stay as written.
    EXPECT_EQ(WithDiskNumber("%d/%d, 100% sure %s %", 3), "3/3, 100% sure %s %");
    EXPECT_EQ(WithDiskNumber("", 1), "");
}

} // namespace
