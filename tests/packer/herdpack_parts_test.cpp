// herdpack's parts where the edge cases live: volume boundaries and the untrusted program headers.
#include "herdpack_fixture.h"

#include "packer/lzh_stream.h"
#include "packer/setup_image.h"
#include "packer/volumes.h"

#include <gtest/gtest.h>

namespace {

TEST(HerdpackVolumes, SplitAtTheCapacityBoundaries) {
    struct Case {
        std::size_t ArchiveSize;
        DiskLayout Layout;
        std::vector<std::size_t> Sizes; // empty: refused
    };
    const DiskLayout bytes{100, 1, 0};     // disks of 100 bytes, nothing else on them
    const DiskLayout clusters{1100, 512, 100}; // two whole clusters a disk, one of disk 1's kept for the setup program
    const std::vector<Case> cases{
        {0, bytes, {0}},                   // an empty archive still makes the first volume
        {100, bytes, {100}},               // exactly one disk
        {101, bytes, {100, 1}},            // one byte spills onto the second
        {300, bytes, {100, 100, 100}},     // exactly three disks
        {301, bytes, {}},                  // a fourth disk is beyond the installer
        {512, clusters, {512}},            // disk 1 full beside the reserve
        {2000, clusters, {512, 1024, 464}},
        {2560, clusters, {512, 1024, 1024}},
        {2561, clusters, {}},
        {1, {1024, 512, 513}, {}},         // the reserve, in whole clusters, leaves no room on disk 1
        {1, {511, 512, 0}, {}},            // a disk smaller than one cluster
    };
    for (const Case& c : cases) {
        const Bytes archive = SampleBytes(c.ArchiveSize, 5);
        std::vector<Bytes> volumes;
        std::string error;
        const bool ok = SplitIntoVolumes(archive, c.Layout, 3, &volumes, &error);
        ASSERT_EQ(ok, !c.Sizes.empty()) << c.ArchiveSize << ": " << error;
        if (!ok) continue;
        Bytes joined;
        std::vector<std::size_t> sizes;
        for (const Bytes& volume : volumes) {
            sizes.push_back(volume.size());
            joined.insert(joined.end(), volume.begin(), volume.end());
        }
        EXPECT_EQ(sizes, c.Sizes) << c.ArchiveSize;
        EXPECT_EQ(joined, archive) << c.ArchiveSize;
    }
}

TEST(HerdpackVolumes, FilesTakeWholeClusters) {
    EXPECT_EQ(SpaceTaken(0, 512), 0); // an empty file takes no cluster
    EXPECT_EQ(SpaceTaken(1, 512), 512);
    EXPECT_EQ(SpaceTaken(512, 512), 512);
    EXPECT_EQ(SpaceTaken(513, 512), 1024);
    EXPECT_EQ(SpaceTaken(7, 1), 7);
}

TEST(HerdpackVolumes, NamesFollowTheInstallersRule) {
    EXPECT_EQ(VolumeName("Herdsman.001", 1), "Herdsman.001");
    EXPECT_EQ(VolumeName("Herdsman.001", 2), "Herdsman.002");
    EXPECT_EQ(VolumeName("Herdsman.001", 3), "Herdsman.003");
    EXPECT_EQ(VolumeName("DISK", 2), "DISK.002"); // no extension: appended
}

TEST(HerdpackSetupImage, EveryTruncationOfASealedProgramIsRefusedOrLinesUp) {
    Bytes sealed = MinimalPeImage();
    const Bytes trailer{3, 'A', '.', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0, 0, 0, 0, 5, 0, 0, 0, 1, 5, 0, 0, 0};
    ASSERT_EQ(trailer.size(), 33u);
    sealed.insert(sealed.end(), trailer.begin(), trailer.end());
    for (std::size_t size = 0; size <= sealed.size(); ++size) {
        const std::span<const std::uint8_t> file(sealed.data(), size);
        Trailer parsed;
        std::string error;
        const bool ok = ReadSetupTrailer(file, &parsed, &error);
        // Only the whole file reads; the sanitizers check that no cut reads outside it.
        EXPECT_EQ(ok, size == sealed.size()) << size << ": " << error;
    }
}

TEST(HerdpackSetupImage, CorruptHeadersAreRefused) {
    struct Case {
        const char* What;
        std::size_t At;
        std::uint8_t Value;
    };
    const std::vector<Case> cases{
        {"PE offset past the end", 0x3F, 0x7F},
        {"no PE signature", 0x40, 'X'},
        {"section count beyond the headers", 0x46, 0xFF},
        {"section data past the end", 0x40 + 24 + 20 + 3, 0x10},
        {"symbol table past the end", 0x44 + 8 + 2, 0x01},
    };
    for (const Case& c : cases) {
        Bytes image = MinimalPeImage();
        image[c.At] = c.Value;
        ImageInfo info;
        std::string error;
        EXPECT_FALSE(InspectImage(image, &info, &error)) << c.What;
    }
    ImageInfo info;
    std::string error;
    ASSERT_TRUE(InspectImage(MinimalPeImage(), &info, &error)) << error;
    EXPECT_EQ(info.Kind, ImageKind::Pe);
    EXPECT_EQ(info.ImageEnd, 0x400u);
}

// A program whose linker set the header checksum (MinGW's does) gets the checksum of its new header. The golden value
// is the one that the PE checksum algorithm, as checked against linked programs, gives for this image.
TEST(HerdpackSetupImage, RunFromSwapFlagsKeepTheChecksumRight) {
    Bytes image(0x400, 0);
    image[0] = 'M';
    image[1] = 'Z';
    WriteInt32Le(&image[0x3C], 0x40);
    std::copy_n("PE", 2, image.begin() + 0x40);
    const std::size_t coff = 0x44;
    image[coff] = 0x4C; // i386
    image[coff + 1] = 0x01;
    image[coff + 2] = 1;    // one section
    image[coff + 16] = 0x60; // an optional header of 96 bytes, holding the checksum at 64
    image[coff + 18] = 0x02; // an executable image
    image[coff + 19] = 0x01;
    image[0x58] = 0x0B; // PE32
    image[0x59] = 0x01;
    WriteInt32Le(&image[0x98], 0x12345678);
    std::copy_n(".text", 5, image.begin() + 0xB8);
    WriteInt32Le(&image[0xB8 + 16], 0x200);
    WriteInt32Le(&image[0xB8 + 20], 0x200);
    for (std::size_t i = 0; i < 0x200; ++i) image[0x200 + i] = static_cast<std::uint8_t>(i * 7);

    bool set = true;
    std::string error;
    ASSERT_TRUE(ReadRunFromSwap(image, &set, &error)) << error;
    EXPECT_FALSE(set);
    ASSERT_TRUE(SetRunFromSwap(&image, &error)) << error;
    ASSERT_TRUE(ReadRunFromSwap(image, &set, &error)) << error;
    EXPECT_TRUE(set);
    EXPECT_EQ(image[coff + 18], 0x02);
    EXPECT_EQ(image[coff + 19], 0x0D);
    EXPECT_EQ(ReadInt32Le(&image[0x98]), 0x2420);
}

TEST(HerdpackLzhStream, ConsumptionTellsCutAndPaddedArchivesApart) {
    std::string error;
    EXPECT_TRUE(CheckArchiveConsumed(100, 100, &error));
    EXPECT_TRUE(CheckArchiveConsumed(100, 102, &error)); // the decoder reads up to two bytes ahead
    EXPECT_FALSE(CheckArchiveConsumed(100, 103, &error));
    EXPECT_FALSE(CheckArchiveConsumed(100, 99, &error));
}

} // namespace
