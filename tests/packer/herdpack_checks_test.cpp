// What herdpack refuses to ship: a setup program without the check data of its disks, and a setup program of
// several disks that Windows would page in from disk 1 after the user has put in disk 2.
#include "herdpack_fixture.h"

#include "payload/catalogue_format.h"
#include "payload/payload_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The fixture's setup program with the configuration's check record in its section, as a build compiles it in.
Bytes SetupWithCheckRecord(const PayloadCheckRecord& check) {
    Bytes image = MinimalPeImage();
    static_assert(sizeof check == 40, "four-byte fields without padding, as both Windows builds lay them out");
    std::memcpy(&image[0x280], &check, sizeof check);
    return image;
}

PayloadCheckRecord MeasuredCheck(const Scratch& scratch, int volumes) {
    std::vector<Bytes> bytes;
    for (int i = 1; i <= volumes; ++i) bytes.push_back(scratch.Read("pack/Herdsman.00" + std::to_string(i)));
    Trailer trailer;
    std::string error;
    EXPECT_TRUE(ParseTrailer(scratch.Read("pack/catalogue.trailer"), &trailer, &error)) << error;
    PayloadCheckRecord check{};
    EXPECT_TRUE(MeasurePayloadCheck(bytes, trailer.Catalogue, trailer.DecodedSize, &check, &error)) << error;
    return check;
}

TEST(HerdpackChecks, SealWantsTheCheckDataOfItsCatalogueUnlessUnchecked) {
    Scratch scratch;
    scratch.WriteProduct();
    ASSERT_EQ(scratch.Herdpack("pack product.toml -o pack").Exit, 0);
    scratch.Write("dist/disk1/Herdsman.001", scratch.Read("pack/Herdsman.001"));
    const PayloadCheckRecord check = MeasuredCheck(scratch, 1);
    PayloadCheckRecord foreign = check;
    foreign.TrailerCrc32 ^= 1; // the check data of another catalogue

    const std::string seal = "seal build/SETUP.EXE pack/catalogue.trailer -o dist/disk1/SETUP.EXE";
    const std::string verify = "verify dist/disk1/SETUP.EXE --against product.toml";
    const struct {
        const char* name;
        Bytes program;
    } refused[] = {{"no check data", MinimalPeImage()}, {"another catalogue's", SetupWithCheckRecord(foreign)}};
    for (const auto& c : refused) {
        scratch.Write("build/SETUP.EXE", c.program);
        const RunResult run = scratch.Herdpack(seal);
        EXPECT_NE(run.Exit, 0) << c.name;
        EXPECT_NE(run.Err.find("carries no check data for this catalogue"), std::string::npos) << run.Err;
        EXPECT_FALSE(std::filesystem::exists(scratch.Dir() / "dist/disk1/SETUP.EXE")) << c.name;

        const RunResult unchecked = scratch.Herdpack("seal --unchecked" + seal.substr(4));
        ASSERT_EQ(unchecked.Exit, 0) << unchecked.Err;
        const RunResult verified = scratch.Herdpack(verify);
        EXPECT_EQ(verified.Exit, 0) << verified.Err;
        EXPECT_NE(verified.Out.find("\nunchecked: the setup program carries no check data"), std::string::npos)
            << verified.Out;
        std::filesystem::remove(scratch.Dir() / "dist/disk1/SETUP.EXE");
    }

    scratch.Write("build/SETUP.EXE", SetupWithCheckRecord(check));
    const RunResult sealed = scratch.Herdpack(seal);
    ASSERT_EQ(sealed.Exit, 0) << sealed.Err;
    const RunResult verified = scratch.Herdpack(verify);
    EXPECT_EQ(verified.Exit, 0) << verified.Err;
    EXPECT_EQ(verified.Out.find("unchecked"), std::string::npos) << verified.Out;
}

// The disks of a three-volume set, with a setup program that lacks the flags: fit and verify refuse it, and
// herdpack swaprun (the build's step after each link) mends it. A one-disk set is never swapped out.
TEST(HerdpackChecks, ASetupProgramOfSeveralDisksMustRunFromSwap) {
    Scratch scratch;
    scratch.WriteProduct();
    for (const int volumes : {3, 1}) {
        const std::string capacity = volumes == 3 ? scratch.WithCapacities(" --disk-capacity {third}") : "";
        ASSERT_EQ(scratch.Herdpack("pack product.toml -o dist/disk1" + capacity).Exit, 0);
        Bytes program = MinimalPeImage();
        program[0x44 + 19] = 0; // the linker's flags alone
        scratch.Write("build/SETUP.EXE", program);
        ASSERT_EQ(scratch.Herdpack("seal --unchecked build/SETUP.EXE dist/disk1/catalogue.trailer -o dist/disk1/SETUP.EXE")
                      .Exit,
                  0);
        for (const std::string command : {"fit", "verify"}) {
            const RunResult run = scratch.Herdpack(command + " dist/disk1/SETUP.EXE --against product.toml" + capacity);
            if (volumes == 1) {
                EXPECT_EQ(run.Exit, 0) << command << ": " << run.Err;
                continue;
            }
            EXPECT_NE(run.Exit, 0) << command;
            EXPECT_NE(run.Err.find("the setup program of a 3-disk set lacks the run-from-swap flags"), std::string::npos)
                << run.Err;
        }
        if (volumes == 1) continue;
        const RunResult swaprun = scratch.Herdpack("swaprun build/SETUP.EXE");
        ASSERT_EQ(swaprun.Exit, 0) << swaprun.Err;
        const Bytes mended = scratch.Read("build/SETUP.EXE");
        EXPECT_EQ(mended[0x44 + 18], 0x02);
        EXPECT_EQ(mended[0x44 + 19], 0x0C);
        program[0x44 + 19] = 0x0C;
        EXPECT_EQ(mended, program) << "nothing else changes";
        std::filesystem::remove(scratch.Dir() / "dist/disk1/SETUP.EXE");
        ASSERT_EQ(scratch.Herdpack("seal --unchecked build/SETUP.EXE dist/disk1/catalogue.trailer -o dist/disk1/SETUP.EXE")
                      .Exit,
                  0);
        for (const std::string command : {"fit", "verify"}) {
            const RunResult run = scratch.Herdpack(command + " dist/disk1/SETUP.EXE --against product.toml" + capacity);
            EXPECT_EQ(run.Exit, 0) << command << ": " << run.Err;
        }
    }
}

} // namespace
