// herdpack build: the whole disk set from a setup stub and an uninstaller stub, and what it refuses. The stubs here
// are small PE images with a record section (StubImage); the Windows presets build it from the real stubs.
#include "herdpack_fixture.h"
#include "packer/setup_fields.h"
#include "packer/setup_image.h"
#include "payload/catalogue_format.h"
#include "payload/record_block.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

Bytes DefaultSetupBlock() {
    SetupRecord record;
    record.Config = DefaultSetupConfig();
    record.ExpectedArchiveSize = 1310000;
    Bytes block;
    std::string error;
    EXPECT_TRUE(EncodeSetupRecordBlock(record, &block, &error)) << error;
    return block;
}

Bytes DefaultUninstallBlock() {
    UninstallRecord record{"TapeHerdsman", "Herdsman.Exe", "Herdsman._ML", {{FilePlace::Destination, "Herdsman.Exe"}}};
    Bytes block;
    EXPECT_TRUE(BuildRecordBlock(kUninstallRecordKind, UninstallFieldList(), kUninstallRecordCapacity,
                                 EncodeUninstallRecord(record), &block));
    return block;
}

// The record block of a program that herdpack wrote.
std::span<const std::uint8_t> BlockOf(const Bytes& program) {
    SectionPlace place;
    std::string error;
    EXPECT_TRUE(FindSection(program, kRecordSectionName, &place, &error)) << error;
    return std::span(program).subspan(place.FileOffset, place.FileSize);
}

// The fixture product with the uninstaller left to herdpack (no source) and room on disk 1 for the stub.
void WriteBuildableProduct(const Scratch& scratch, const std::string& extraSetup = "") {
    scratch.WriteProduct(extraSetup);
    scratch.EditProduct([](std::string& toml) {
        const std::string uninstaller = "name = \"UnInst.Exe\"\nsource = \"src/UNINST.EXE\"\n";
        toml.replace(toml.find(uninstaller), uninstaller.size(), "name = \"UnInstal.Exe\"\n");
        const std::string reserve = "setup_reserve = " + std::to_string(kFixtureSetupReserve);
        toml.replace(toml.find(reserve), reserve.size(), "setup_reserve = 16384");
    });
    scratch.Write("stubs/SETUP.EXE", StubImage(DefaultSetupBlock()));
    scratch.Write("stubs/UnInstal.Exe", StubImage(DefaultUninstallBlock()));
}

TEST(HerdpackBuild, WritesTheProductsRecordsIntoTheStubsAndLaysOutTheDisks) {
    Scratch scratch;
    WriteBuildableProduct(scratch);
    const RunResult build = scratch.Herdpack("build product.toml --stubs stubs --out dist --keep keep");
    ASSERT_EQ(build.Exit, 0) << build.Err;
    EXPECT_NE(build.Out.find("wrote dist: 1 disk\n"), std::string::npos) << build.Out;

    // The setup program: the stub with the product's record, sealed with the pack's catalogue.
    const Bytes setup = scratch.Read("dist/disk1/SETUP.EXE");
    RecordBlockHeader header;
    std::span<const std::uint8_t> content;
    ASSERT_EQ(ParseRecordBlock(BlockOf(setup), kSetupRecordKind, SetupRecordFieldList(), &header, &content),
              RecordBlockFault::None);
    SetupRecord record;
    ASSERT_TRUE(DecodeSetupRecord(content, &record));
    EXPECT_EQ(record.Config.ProductName, "Fixture");
    EXPECT_EQ(record.Config.MainProgramFile, "Main.Exe");
    EXPECT_EQ(record.Config.VolumeCount, 1);
    EXPECT_EQ(record.Check.VolumeCount, 1) << "the pack's check data";
    EXPECT_EQ(record.ExpectedArchiveSize, static_cast<std::int32_t>(scratch.Read("dist/disk1/Herdsman.001").size()));
    EXPECT_EQ(scratch.Read("keep/SETUP.EXE").size() + scratch.Read("keep/catalogue.trailer").size(), setup.size());

    // The uninstaller that rides in the payload: its stub with the product's list, main program first.
    const Bytes uninstaller = scratch.Read("keep/UnInstal.Exe");
    ASSERT_EQ(ParseRecordBlock(BlockOf(uninstaller), kUninstallRecordKind, UninstallFieldList(), &header, &content),
              RecordBlockFault::None);
    UninstallRecord list;
    ASSERT_TRUE(DecodeUninstallRecord(content, &list));
    EXPECT_EQ(list.ProductName, "Fixture");
    EXPECT_EQ(list.MainProgramFile, "Main.Exe");
    std::vector<std::string> names;
    for (const UninstallRecord::File& file : list.Files)
        names.push_back((file.Place == FilePlace::Help ? "help:" : "") + file.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Main.Exe", "UnInstal.Exe", "help:Help.hlp", "TAPES.LIB", "EMPTY.DTP"}));

    const RunResult verify =
        scratch.Herdpack("verify dist/disk1/SETUP.EXE --against product.toml --file UnInstal.Exe=keep/UnInstal.Exe");
    EXPECT_EQ(verify.Exit, 0) << verify.Err;

    // Built again, byte for byte the same.
    const RunResult again = scratch.Herdpack("build product.toml --stubs stubs --out again");
    ASSERT_EQ(again.Exit, 0) << again.Err;
    EXPECT_TRUE(scratch.Read("again/disk1/SETUP.EXE") == setup);
    EXPECT_TRUE(scratch.Read("again/disk1/Herdsman.001") == scratch.Read("dist/disk1/Herdsman.001"));
}

// Each bad input is one line naming the file at fault, exit code 1, and no disk set.
TEST(HerdpackBuild, RefusesBadStubsAndRecordsWithOneLineAndNoDiskSet) {
    struct Case {
        const char* Name;
        std::function<void(const Scratch&)> Spoil;
        const char* Names;   // the file that the line names
        const char* Says;
    };
    const auto patchSetupStub = [](std::size_t at, std::uint8_t value) {
        return [at, value](const Scratch& scratch) {
            Bytes stub = scratch.Read("stubs/SETUP.EXE");
            stub[0x400 + at] = value;
            scratch.Write("stubs/SETUP.EXE", stub);
        };
    };
    const std::vector<Case> cases{
        {"another layout version", patchSetupStub(8, 2), "stubs/SETUP.EXE", "layout version 2, this herdpack writes version 1"},
        {"another field list", patchSetupStub(20, 0x5A), "stubs/SETUP.EXE", "another field list"},
        {"damaged content", patchSetupStub(40, 0xEE), "stubs/SETUP.EXE", "damaged"},
        {"damaged header", patchSetupStub(0, 'X'), "stubs/SETUP.EXE", "damaged"},
        {"no record section",
         [](const Scratch& scratch) { scratch.Write("stubs/SETUP.EXE", SignablePeImage()); }, "stubs/SETUP.EXE",
         "not a stub: it has no .herdrec section"},
        {"not a program", [](const Scratch& scratch) { scratch.Write("stubs/SETUP.EXE", std::string("text")); },
         "stubs/SETUP.EXE", "not a stub"},
        {"the uninstaller stub for the setup stub",
         [](const Scratch& scratch) { scratch.Write("stubs/SETUP.EXE", scratch.Read("stubs/UnInstal.Exe")); },
         "stubs/SETUP.EXE", "holds an uninstaller's record, not a setup program's"},
        {"a sealed program for a stub",
         [](const Scratch& scratch) {
             Bytes stub = scratch.Read("stubs/SETUP.EXE");
             stub.resize(stub.size() + 33, 0);
             scratch.Write("stubs/SETUP.EXE", stub);
         },
         "stubs/SETUP.EXE", "bytes behind its program image"},
        {"an uninstaller stub of another layout",
         [](const Scratch& scratch) {
             Bytes stub = scratch.Read("stubs/UnInstal.Exe");
             stub[0x400 + 8] = 9;
             scratch.Write("stubs/UnInstal.Exe", stub);
         },
         "stubs/UnInstal.Exe", "layout version 9"},
        {"a text too long for the record",
         [](const Scratch& scratch) { WriteBuildableProduct(scratch, "TitleText = \"" + std::string(5000, 'n') + "\"\n"); },
         "product.toml", "TitleText does not fit the setup program's record"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        WriteBuildableProduct(scratch);
        c.Spoil(scratch);
        const RunResult build = scratch.Herdpack("build product.toml --stubs stubs --out dist");
        EXPECT_EQ(build.Exit, 1) << c.Name;
        EXPECT_EQ(build.Err.find('\n'), build.Err.size() - 1) << c.Name << ": one line: " << build.Err;
        EXPECT_NE(build.Err.find(c.Names), std::string::npos) << c.Name << ": " << build.Err;
        EXPECT_NE(build.Err.find(c.Says), std::string::npos) << c.Name << ": " << build.Err;
        EXPECT_FALSE(std::filesystem::exists(scratch.Dir() / "dist")) << c.Name;
    }
}

} // namespace
