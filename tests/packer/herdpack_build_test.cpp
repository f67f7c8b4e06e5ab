// herdpack build: the whole disk set from a setup stub and an uninstaller stub, and what it refuses. The stubs here
// are small PE images with a record section (StubImage); the Windows presets build it from the real stubs.
#include "herdpack_fixture.h"
#include "packer/setup_fields.h"
#include "packer/resource_section.h"
#include "packer/setup_image.h"
#include "payload/catalogue_format.h"
#include "payload/record_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Encodes a setup record with the default configuration into a record block for the test's setup
// stub. A failed encoding marks the test failed, but the function still returns whatever block
// holds.
Bytes DefaultSetupBlock() {
    SetupRecord record;
    record.Config = DefaultSetupConfig();
    // An arbitrary size that herdpack must overwrite: the build test expects the real size of
    // Herdsman.001 in its place.
    record.ExpectedArchiveSize = 1310000;
    Bytes block;
    std::string error;
    EXPECT_TRUE(EncodeSetupRecordBlock(record, &block, &error)) << error;
    return block;
}

// Builds the uninstaller stub's record block from a one-file list, using the uninstaller field
// list and capacity. The build test expects herdpack to replace every value here with the
// product's own (name Fixture, main program Main.Exe, the full file list).
Bytes DefaultUninstallBlock() {
    UninstallRecord record{"TapeHerdsman", "Herdsman.Exe", "Herdsman._ML", {{FilePlace::Destination, "Herdsman.Exe"}}};
    Bytes block;
    EXPECT_TRUE(BuildRecordBlock(kUninstallRecordKind, UninstallFieldList(), kUninstallRecordCapacity,
                                 EncodeUninstallRecord(record), &block));
    return block;
}

// The record block of a program that herdpack wrote.
std::span<const std::uint8_t> BlockOf(const Bytes& program) {
    // Finds the record section by name and returns a view of its raw bytes in the file. The span
    // points into program, so the caller's Bytes must outlive it.
    SectionPlace place;
    std::string error;
    EXPECT_TRUE(FindSection(program, kRecordSectionName, &place, &error)) << error;
    return std::span(program).subspan(place.FileOffset, place.FileSize);
}

// The fixture product with the uninstaller left to herdpack (no source) and room on disk 1 for the stub.
void WriteBuildableProduct(const Scratch& scratch, const std::string& extraSetup = "") {
    // Both replacements need their exact text in the fixture product: std::string::replace with
    // find's npos throws std::out_of_range. Dropping the uninstaller's source line makes herdpack
    // build UnInstal.Exe from its stub. Raising setup_reserve to 16384 leaves room on disk 1 for
    // the stub-based SETUP.EXE.
    scratch.WriteProduct(extraSetup);
    scratch.EditProduct([](std::string& toml) {
        const std::string uninstaller = "name = \"UnInst.Exe\"\nsource = \"src/UNINST.EXE\"\n";
        toml.replace(toml.find(uninstaller), uninstaller.size(), "name = \"UnInstal.Exe\"\n");
        const std::string reserve = "setup_reserve = " + std::to_string(kFixtureSetupReserve);
        toml.replace(toml.find(reserve), reserve.size(), "setup_reserve = 16384");
    });
    // Both stubs are written in the form herdpack's --stubs folder reads: SETUP.EXE and
    // UnInstal.Exe.
    scratch.Write("stubs/SETUP.EXE", StubImage(DefaultSetupBlock()));
    scratch.Write("stubs/UnInstal.Exe", StubImage(DefaultUninstallBlock()));
}

TEST(HerdpackBuild, WritesTheProductsRecordsIntoTheStubsAndLaysOutTheDisks) {
    Scratch scratch;
    WriteBuildableProduct(scratch);
    // --keep keeps the unsealed SETUP.EXE, the catalogue trailer and the built uninstaller. The
    // later checks read those from keep.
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
    // The stub carried 1310000, so equality here shows herdpack rewrote the field with the archive
    // it produced.
    EXPECT_EQ(record.ExpectedArchiveSize, static_cast<std::int32_t>(scratch.Read("dist/disk1/Herdsman.001").size()));
    // Sealing only appends the trailer, so the kept program plus the kept trailer add up to
    // exactly the sealed file's size.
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
    // The order checked here is the main program, then the uninstaller, then the rest as the
    // product lists them. A help-place file is tagged "help:" so its place is compared too.
    EXPECT_EQ(names, (std::vector<std::string>{"Main.Exe", "UnInstal.Exe", "help:Help.hlp", "TAPES.LIB", "EMPTY.DTP"}));

    // verify needs the kept uninstaller passed in for UnInstal.Exe, because the product names no
    // source for it.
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
    // Spoil damages a freshly built scratch product. The error line must contain both Names and
    // Says.
    struct Case {
        const char* Name;
        std::function<void(const Scratch&)> Spoil;
        const char* Names;   // the file that the line names
        const char* Says;
    };
    // Returns a spoiler that overwrites one byte of the setup stub at 0x400 + at. The cases treat
    // 0x400 as the start of the record block: 0 is in the header, 8 is the layout version, 20 is
    // in the field list and 40 is in the content.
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
             // 33 bytes past the end of the image make the stub look like an already sealed
             // program.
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
    // Each case starts from its own scratch, so one spoilt input cannot leak into the next.
    for (const Case& c : cases) {
        Scratch scratch;
        WriteBuildableProduct(scratch);
        c.Spoil(scratch);
        const RunResult build = scratch.Herdpack("build product.toml --stubs stubs --out dist");
        EXPECT_EQ(build.Exit, 1) << c.Name;
        // Passes only when the single newline is the last character. An empty message would also
        // pass, because npos equals size() - 1 there, but it then fails the two checks below.
        EXPECT_EQ(build.Err.find('\n'), build.Err.size() - 1) << c.Name << ": one line: " << build.Err;
        EXPECT_NE(build.Err.find(c.Names), std::string::npos) << c.Name << ": " << build.Err;
        EXPECT_NE(build.Err.find(c.Says), std::string::npos) << c.Name << ": " << build.Err;
        // Refusal must come before anything is written: not even an empty dist may exist.
        EXPECT_FALSE(std::filesystem::exists(scratch.Dir() / "dist")) << c.Name;
    }
}

} // namespace

namespace {

// A BMP file of the given size and depth, its pixels a pattern of the bytes' positions.
Bytes Bmp(std::int32_t width, std::int32_t height, std::uint16_t bits) {
    // Each pixel row is padded up to a multiple of 4 bytes. For example, width 10 at 24 bits gives
    // 30 bytes, padded to 32; width 16 at 24 bits gives 48, unchanged.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * bits / 8 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header, followed at once by the pixels
    // (offset 10 holds 54).
    Bytes file(54 + stride * static_cast<std::uint32_t>(height), 0);
    file[0] = 'B';
    file[1] = 'M';
    WriteInt32Le(&file[2], static_cast<std::int32_t>(file.size()));
    WriteInt32Le(&file[10], 54);
    WriteInt32Le(&file[14], 40);
    WriteInt32Le(&file[18], width);
    WriteInt32Le(&file[22], height);
    file[26] = 1;
    file[28] = static_cast<std::uint8_t>(bits);
    // The pattern keeps only the low byte of i * 7, so the pixels are not uniform and differ by
    // position.
    for (std::size_t i = 54; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7);
    return file;
}

Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// An icon file of one 16 x 16 image of 32 bits a pixel.
Bytes Ico() {
    // The image is a 40-byte header, 16 x 16 pixels of 4 bytes, and an AND mask of 16 rows padded
    // to 4 bytes each.
    Bytes image(40 + 16 * 16 * 4 + 16 * 4, 0x5A);
    // A 6-byte icon directory and one 16-byte entry make 22 bytes. The entry's image offset (at
    // 18) is 22, and its size (at 14) is written next.
    Bytes file{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0};
    WriteInt32Le(&file[14], static_cast<std::int32_t>(image.size()));
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// SignablePeImage with a resource section (an empty tree) at 0x2000 and the base relocations after it at 0x3000.
Bytes ImageWithResources() {
    Bytes image = SignablePeImage();
    // The COFF header at 0x44 is followed by a 224-byte optional header and then the section
    // table. Setting the section count to 3 makes the table include the two headers written below.
    const std::size_t coff = 0x44, optional = coff + 20, sections = optional + 224;
    image[coff + 2] = 3;
    // Each section gets a virtual size and raw size of 0x200, at the given memory address and file
    // offset.
    const auto section = [&](std::size_t index, const char* name, std::int32_t address, std::int32_t raw) {
        const std::size_t header = sections + 40 * index;
        std::copy_n(name, std::char_traits<char>::length(name), image.begin() + static_cast<long>(header));
        WriteInt32Le(&image[header + 8], 0x200);
        WriteInt32Le(&image[header + 12], address);
        WriteInt32Le(&image[header + 16], 0x200);
        WriteInt32Le(&image[header + 20], raw);
    };
    section(1, ".rsrc", 0x2000, 0x400);
    section(2, ".reloc", 0x3000, 0x600);
    WriteInt32Le(&image[optional + 56], 0x4000);                  // size of image
    // Data directory entry 2 is the resources and entry 5 is the base relocations. Each entry is
    // an address and then a size.
    WriteInt32Le(&image[optional + 96 + 8 * 2], 0x2000);          // the resource directory
    WriteInt32Le(&image[optional + 96 + 8 * 2 + 4], 16);
    WriteInt32Le(&image[optional + 96 + 8 * 5], 0x3000);          // the base relocations
    WriteInt32Le(&image[optional + 96 + 8 * 5 + 4], 12);
    // The file ends at 0x800, which is where the 0x200-byte .reloc data that starts at 0x600 ends.
    image.resize(0x800, 0);
    image[0x600] = 0xAB; // the relocations' first byte, to find them again where they moved
    return image;
}

Resource Named(std::uint32_t type, const char* name, Bytes data) {
    Resource resource;
    resource.Type.Id = type;
    resource.Name.Name = std::u16string(name, name + std::char_traits<char>::length(name));
    resource.Language = 1033;
    resource.Data = std::move(data);
    return resource;
}

TEST(HerdpackArt, ResourcesThatOutgrowTheirSectionMoveTheRelocationsAndReadBackTheSame) {
    Bytes program = ImageWithResources();
    // A one-entry icon group pointing at icon ID 7 with size 0x128, matching the icon resource
    // below.
    Bytes group{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 4, 0, 0x28, 1, 0, 0, 7, 0};
    Resource icon;
    icon.Type.Id = 3;
    icon.Name.Id = 7;
    icon.Language = 1033;
    icon.Data = Bytes(0x128, 0x11);
    const std::vector<Resource> before{Named(2, "LOGO", Bytes(300, 0x22)), Named(14, "MAINICON", group), icon};
    std::string error;
    ASSERT_TRUE(WriteResources(&program, before, &error)) << error;
    std::vector<Resource> resources;
    ASSERT_TRUE(ReadResources(program, &resources, &error)) << error;
    ASSERT_EQ(resources.size(), 3u);

    ASSERT_TRUE(ReplaceLogo(&resources, Bmp(kProductLogoWidth, kProductLogoHeight, 24), &error)) << error;
    ASSERT_TRUE(ReplaceIcon(&resources, Ico(), &error)) << error;
    ASSERT_TRUE(WriteResources(&program, resources, &error)) << error;
    std::vector<Resource> after;
    ASSERT_TRUE(ReadResources(program, &after, &error)) << error;
    ASSERT_EQ(after.size(), 3u);
    const auto find = [&](std::uint32_t type) {
        return *std::find_if(after.begin(), after.end(), [&](const Resource& r) { return r.Type.Id == type; });
    };
    const Bytes bmp = Bmp(kProductLogoWidth, kProductLogoHeight, 24);
    // The logo resource is stored without the BMP's 14-byte file header. The icon data likewise
    // starts after the .ico file's 22-byte directory.
    EXPECT_TRUE(find(2).Data == Bytes(bmp.begin() + 14, bmp.end())) << "the file without its file header";
    EXPECT_EQ(find(3).Name.Id, 1u) << "the old icon went, the new one takes the first free ID";
    const Bytes ico = Ico();
    EXPECT_TRUE(find(3).Data == Bytes(ico.begin() + 22, ico.end()));
    // The rewritten group holds a 6-byte header and one 14-byte entry, one per icon image.
    EXPECT_EQ(find(14).Data.size(), 6u + 14u);

    // 40 KB of logo: the section grew, and the relocations moved behind it, in the file and in memory.
    const std::size_t optional = 0x44 + 20, relocationHeader = optional + 224 + 80;
    const auto at = [&](std::size_t offset) { return static_cast<std::uint32_t>(ReadInt32Le(&program[offset])); };
    const std::uint32_t relocationRaw = at(relocationHeader + 20), relocationAddress = at(relocationHeader + 12);
    EXPECT_GT(relocationRaw, 0x600u);
    EXPECT_EQ(program[relocationRaw], 0xAB);
    EXPECT_GE(relocationAddress, 0x2000u + find(2).Data.size());
    EXPECT_EQ(at(optional + 96 + 8 * 5), relocationAddress);
    // The test expects the size of image to end 0x1000 past the relocations' new address.
    EXPECT_EQ(at(optional + 56), relocationAddress + 0x1000) << "the image's size follows";
}

TEST(HerdpackArt, RefusesALogoOrIconItCannotUseWithOneLineAndNoDiskSet) {
    struct Case {
        const char* Name;
        Bytes Logo, Icon;
        const char* Says;
    };
    const std::vector<Case> cases{
        {"an 8-bit logo", Bmp(kProductLogoWidth, kProductLogoHeight, 8), Ico(),
         "art/logo.bmp: not a 24-bit uncompressed BMP (8 bits a pixel)"},
        {"a logo too large", Bmp(400, kProductLogoHeight, 24), Ico(), "art/logo.bmp: the logo is 400 x 66 pixels"},
        {"a logo cut short", Cut(Bmp(kProductLogoWidth, kProductLogoHeight, 24), 4000), Ico(),
         "art/logo.bmp: the BMP file ends before its pixels do"},
        {"a logo that is no BMP", Bytes{'G', 'I', 'F', '8'}, Ico(), "art/logo.bmp: not a BMP file"},
        {"an icon that is no icon", Bmp(kProductLogoWidth, kProductLogoHeight, 24), Bmp(16, 16, 24),
         "art/app.ico: not an icon (.ico) file"},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        WriteBuildableProduct(scratch);
        // Appending an [art] table makes the build read the logo and icon written below.
        scratch.EditProduct([](std::string& toml) { toml += "\n[art]\nlogo = \"art/logo.bmp\"\nicon = \"art/app.ico\"\n"; });
        scratch.Write("art/logo.bmp", c.Logo);
        scratch.Write("art/app.ico", c.Icon);
        const RunResult build = scratch.Herdpack("build product.toml --stubs stubs --out dist");
        EXPECT_EQ(build.Exit, 1) << c.Name;
        EXPECT_EQ(build.Err.find('\n'), build.Err.size() - 1) << c.Name << ": one line: " << build.Err;
        EXPECT_NE(build.Err.find(c.Says), std::string::npos) << c.Name << ": " << build.Err;
        EXPECT_FALSE(std::filesystem::exists(scratch.Dir() / "dist")) << c.Name;
    }
}

} // namespace
