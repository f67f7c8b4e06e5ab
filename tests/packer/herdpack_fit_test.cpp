// Disk fit: pack cuts the archive so that every disk's files fit it, disk 1 with its setup program beside the
// first volume, each file in whole clusters; fit and verify check a built disk set.
#include "herdpack_fixture.h"

#include "payload/catalogue_format.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The bytes a file of size bytes takes on the fixture's disks.
std::uintmax_t Clusters(std::uintmax_t size) {
    return (size + kFixtureClusterSize - 1) / kFixtureClusterSize * kFixtureClusterSize;
}

// MinimalPeImage with its one section grown, so that the image (and the sealed program) has the given size.
Bytes PeImageOf(std::size_t size) {
    Bytes image = MinimalPeImage();
    image.resize(size, 0xCC);
    WriteInt32Le(&image[0x44 + 20 + 16], static_cast<std::int32_t>(size - 0x200));
    return image;
}

// Packs with the given capacity, seals a setup program of the given image size and lays the disks out in dist/
// as a vendor would. Returns the number of volumes.
int BuildDiskSet(const Scratch& scratch, std::uintmax_t capacity, std::size_t setupImage = 0x400) {
    const RunResult pack = scratch.Herdpack("pack product.toml -o pack --disk-capacity " + std::to_string(capacity));
    EXPECT_EQ(pack.Exit, 0) << pack.Err;
    int volumes = 0;
    for (const std::string name : {"Herdsman.001", "Herdsman.002", "Herdsman.003"}) {
        if (!fs::exists(scratch.Dir() / "pack" / name)) break;
        ++volumes;
        scratch.Write("dist/disk" + std::to_string(volumes) + "/" + name, scratch.Read("pack/" + name));
    }
    scratch.Write("build/SETUP.EXE", PeImageOf(setupImage));
    const RunResult seal = scratch.Herdpack("seal --unchecked build/SETUP.EXE pack/catalogue.trailer -o dist/disk1/SETUP.EXE");
    EXPECT_EQ(seal.Exit, 0) << seal.Err;
    return volumes;
}

struct FitCase {
    const char* Name;
    int Volumes;
};

// The case in words, for a failure's "where GetParam() = ..." line.
void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.Name << " (" << c.Volumes << (c.Volumes == 1 ? " disk)" : " disks)");
}

class HerdpackDiskFit : public testing::TestWithParam<FitCase> {};

// A product on three disks, one whose archive fills disk 1 to its last cluster beside the setup program's
// reserve, and one that misses that by a cluster and so needs a second disk.
TEST_P(HerdpackDiskFit, PacksIntoDisksThatFit) {
    const FitCase& c = GetParam();
    Scratch scratch;
    scratch.WriteProduct();
    const std::uintmax_t archive = scratch.ArchiveSize();
    const std::string name = c.Name;
    const std::uintmax_t capacity =
        name == "ThreeDisks"      ? std::stoull(scratch.WithCapacities("{third}"))
        : name == "FillsDiskOne" ? Clusters(archive) + kFixtureSetupReserve
                                 : Clusters(archive) + kFixtureSetupReserve - kFixtureClusterSize;
    ASSERT_EQ(BuildDiskSet(scratch, capacity), c.Volumes);

    // Every disk's files, counted in whole clusters, fit it; disk 1 holds the sealed setup program too.
    std::string expected;
    for (int disk = 1; disk <= c.Volumes; ++disk) {
        std::uintmax_t used = 0;
        std::string files;
        for (const char* file : {"SETUP.EXE", "Herdsman.001", "Herdsman.002", "Herdsman.003"}) {
            const fs::path path = scratch.Dir() / ("dist/disk" + std::to_string(disk)) / file;
            if (!fs::exists(path)) continue;
            used += Clusters(fs::file_size(path));
            files += (files.empty() ? "" : ", ") + std::string(file) + " (" + std::to_string(fs::file_size(path)) + " bytes)";
        }
        EXPECT_LE(used, capacity) << "disk " << disk;
        expected += "disk " + std::to_string(disk) + ": " + files + ", " + std::to_string(used) + " of " +
                    std::to_string(capacity) + " bytes\n";
    }
    if (name == "FillsDiskOne") {
        EXPECT_EQ(Clusters(fs::file_size(scratch.Dir() / "dist/disk1/Herdsman.001")) + kFixtureSetupReserve, capacity);
    }

    const std::string disks = " --disk-capacity " + std::to_string(capacity);
    const RunResult fit = scratch.Herdpack("fit dist/disk1/SETUP.EXE --against product.toml" + disks);
    EXPECT_EQ(fit.Exit, 0) << fit.Err;
    EXPECT_EQ(fit.Out, expected);
    const RunResult verify = scratch.Herdpack("verify dist/disk1/SETUP.EXE --against product.toml" + disks);
    EXPECT_EQ(verify.Exit, 0) << verify.Err;
    EXPECT_NE(verify.Out.find(expected), std::string::npos) << verify.Out;
}

INSTANTIATE_TEST_SUITE_P(Products, HerdpackDiskFit,
                         testing::Values(FitCase{"ThreeDisks", 3}, FitCase{"FillsDiskOne", 1},
                                         FitCase{"MissesDiskOneByACluster", 2}),
                         [](const auto& param) { return std::string(param.param.Name); });

// A built disk set that does not fit, and disk layouts that cannot be packed: one line on standard error, a
// non-zero exit and nothing written.
TEST(HerdpackDiskFit, RefusesDisksThatDoNotFit) {
    Scratch scratch;
    scratch.WriteProduct();
    const std::uintmax_t full = Clusters(scratch.ArchiveSize()) + kFixtureSetupReserve;
    const std::string disks = " --disk-capacity " + std::to_string(full);
    struct Case {
        const char* What;
        std::function<void()> Break;
        std::string Arguments;
        std::string ErrorContains;
    };
    const std::vector<Case> cases{
        // The setup program outgrew its reserve on a full disk 1 by a few bytes, which take a whole cluster.
        {"setup outgrew its reserve", [&] { BuildDiskSet(scratch, full, kFixtureSetupReserve - 100); },
         "fit dist/disk1/SETUP.EXE --against product.toml" + disks,
         "disk 1 does not fit: SETUP.EXE (" + std::to_string(kFixtureSetupReserve - 100 + 117) +
             " bytes), Herdsman.001"},
        {"verify sees it too", [] {}, "verify dist/disk1/SETUP.EXE --against product.toml" + disks,
         "bytes that [pack] setup_reserve keeps for it"},
        {"a later disk overfilled",
         [&] {
             BuildDiskSet(scratch, std::stoull(scratch.WithCapacities("{third}")));
             Bytes volume = scratch.Read("dist/disk2/Herdsman.002");
             volume.resize(volume.size() + kFixtureClusterSize, 0);
             scratch.Write("dist/disk2/Herdsman.002", volume);
         },
         scratch.WithCapacities("fit dist/disk1/SETUP.EXE --against product.toml --disk-capacity {third}"),
         "disk 2 does not fit: Herdsman.002"},
        {"no room for the first volume", [] {},
         "pack product.toml -o other --disk-capacity " + std::to_string(kFixtureSetupReserve),
         "no room for the first volume on disks of " + std::to_string(kFixtureSetupReserve) + " bytes in clusters of " +
             std::to_string(kFixtureClusterSize) + ", " + std::to_string(kFixtureSetupReserve) +
             " bytes of disk 1 kept for the setup program"},
        {"four disks", [] {}, scratch.WithCapacities("pack product.toml -o other --disk-capacity {quarter}"),
         "needs 4 disks"},
    };
    for (const Case& c : cases) {
        c.Break();
        const auto before = scratch.Listing();
        const RunResult run = scratch.Herdpack(c.Arguments);
        EXPECT_NE(run.Exit, 0) << c.What;
        EXPECT_EQ(run.Out, "") << c.What;
        EXPECT_NE(run.Err.find(c.ErrorContains), std::string::npos) << c.What << ": " << run.Err;
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << c.What << ": one line: " << run.Err;
        EXPECT_EQ(scratch.Listing(), before) << c.What;
    }
}

TEST(HerdpackDiskFit, RefusesDiskSettingsThatAreNoDisks) {
    struct Case {
        const char* Key;
        const char* Value;
        const char* Message;
    };
    const Case cases[] = {
        {"cluster_size", "1000", "cluster_size must be a power of two"},
        {"cluster_size", "0", "cluster_size must be an integer from 1 to 65536"},
        {"setup_reserve", "-1", "setup_reserve must be an integer from 0"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        scratch.WriteProduct();
        scratch.EditProduct([&](std::string& text) {
            const auto line = text.find(std::string("\n") + c.Key + " = ") + 1;
            text.replace(line, text.find('\n', line) - line, std::string(c.Key) + " = " + c.Value);
        });
        const RunResult run = scratch.Herdpack("pack product.toml -o pack");
        EXPECT_NE(run.Exit, 0) << c.Key << c.Value;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_FALSE(fs::exists(scratch.Dir() / "pack")) << c.Key << c.Value;
    }
}

} // namespace
