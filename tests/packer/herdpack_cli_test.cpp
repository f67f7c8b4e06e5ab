// herdpack through its command line: what a build script or a vendor sees.
#include "herdpack_fixture.h"
#include "payload/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <cstdio>
#include <ostream>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One case of the round-trip suite. Name gives the test's name suffix through the lambda of
// INSTANTIATE_TEST_SUITE_P. PackArguments is appended to the pack command before WithCapacities
// sees it. Volumes is the count that the pack's output, the config record and the check record
// must each report.
struct DiskSetCase {
    const char* Name;
    const char* PackArguments;
    int Volumes;
};

// The case in words, for a failure's "where GetParam() = ..." line.
void PrintTo(const DiskSetCase& c, std::ostream* out) {
    *out << c.Name << " (" << c.Volumes << (c.Volumes == 1 ? " volume)" : " volumes)");
}

// Holds no state of its own: each test makes its own Scratch, so the cases share no files.
class HerdpackRoundTrip : public testing::TestWithParam<DiskSetCase> {};

// pack, seal, list, extract and verify on one product, as one volume and as three.
TEST_P(HerdpackRoundTrip, PackSealListExtractVerify) {
    const DiskSetCase& disks = GetParam();
    Scratch scratch;
    scratch.WriteProduct();
    // The unsealed program is written first, so the seal step further down has a program to read.
    scratch.Write("build/SETUP.EXE", MinimalPeImage());

    // PackArguments may hold the {third} placeholder, so the whole command goes through
    // WithCapacities. The one-volume case adds nothing after "-o pack ".
    const RunResult pack = scratch.Herdpack(scratch.WithCapacities(std::string("pack product.toml -o pack ") + disks.PackArguments));
    ASSERT_EQ(pack.Exit, 0) << pack.Err;
    // The byte total printed is the sum of the volume files on disk, so the expected line is built
    // from their real sizes. The decoded size 16097 and the count of 5 files are the same for
    // either volume count.
    EXPECT_EQ(pack.Out, "packed 5 files, 16097 bytes, into " +
                            std::to_string(scratch.Read("pack/Herdsman.001").size() +
                                           (disks.Volumes > 1 ? scratch.Read("pack/Herdsman.002").size() +
                                                                    scratch.Read("pack/Herdsman.003").size()
                                                              : 0)) +
                            " bytes on " + std::to_string(disks.Volumes) + (disks.Volumes == 1 ? " volume\n" : " volumes\n"));

    // RecordInSource reads the generated C++ source back into a record, so these checks see what a
    // build would compile in.
    const SetupConfigRecord config = RecordInSource(scratch.Read("pack/setup_config.cpp")).Config;
    EXPECT_EQ(config.VolumeCount, disks.Volumes);
    EXPECT_EQ(config.MainProgramFile, "Main.Exe");
    EXPECT_EQ(config.GroupName, "Fixture") << "follows ProductName";
    EXPECT_EQ(config.TitleText, "TapeHerdsman Installation");
    EXPECT_EQ(config.NoticeText, "Fixture \"quoted\" \\ notice");
    // rfind with position 0 only looks at the start, so this is a starts-with test: only the
    // opening of the wrong-disk text is pinned.
    EXPECT_EQ(config.WrongDiskText.rfind("This is not the appropriate disk.\r\nPlease insert", 0), 0u);

    // The disks as a vendor lays them out: the first volume beside SETUP.EXE, the others on their own disks.
    const std::vector<std::string> volumes{"Herdsman.001", "Herdsman.002", "Herdsman.003"};
    const Bytes volumeListBytes = scratch.Read("pack/volumes.txt");
    const std::string volumeList(volumeListBytes.begin(), volumeListBytes.end());
    std::string expectedList;
    // One loop builds the expected volumes.txt and lays out each volume in its own dist/diskN
    // folder. Both therefore use exactly the first Volumes names.
    for (int i = 0; i < disks.Volumes; ++i) {
        expectedList += volumes[static_cast<std::size_t>(i)] + "\n";
        scratch.Write("dist/disk" + std::to_string(i + 1) + "/" + volumes[static_cast<std::size_t>(i)],
                      scratch.Read("pack/" + volumes[static_cast<std::size_t>(i)]));
    }
    EXPECT_EQ(volumeList, expectedList);

    // The check data names each volume's size and CRC-32, as the installer measures them while it copies.
    const PayloadCheckRecord check = RecordInSource(scratch.Read("pack/setup_config.cpp")).Check;
    EXPECT_EQ(check.VolumeCount, disks.Volumes);
    // All three slots are checked even for one volume, so a one-volume pack must leave slots 2 and
    // 3 with size 0 and CRC 0.
    for (int i = 0; i < 3; ++i) {
        std::uint32_t crc = 0;
        std::size_t size = 0;
        if (i < disks.Volumes) {
            const Bytes volume = scratch.Read("pack/" + volumes[static_cast<std::size_t>(i)]);
            crc = Crc32(volume);
            size = volume.size();
        }
        EXPECT_EQ(check.Volumes[i].Size, static_cast<std::int32_t>(size)) << "volume " << i + 1;
        EXPECT_EQ(check.Volumes[i].Crc32, crc) << "volume " << i + 1;
    }
    EXPECT_EQ(check.DecodedSize, 16097);
    // EntryCount is 4 while pack reported 5 files, because the main program is not catalogued. The
    // list header below says the same: "4 catalogued files after the main program".
    EXPECT_EQ(check.EntryCount, 4);

    // --unchecked lets seal take MinimalPeImage, which carries no check record. Without the flag,
    // seal refuses such a program.
    const RunResult seal = scratch.Herdpack("seal --unchecked build/SETUP.EXE pack/catalogue.trailer -o dist/disk1/SETUP.EXE");
    ASSERT_EQ(seal.Exit, 0) << seal.Err;

    // Each offset is the previous offset plus its size: 9000+3000=12000, 12000+2048=14048 and
    // 14048+2049=16097. The empty file sits at 16097 with size 0, so the last entry ends exactly
    // at the decoded size.
    const std::string entries = "UnInst.Exe\t9000\t3000\n"
                                "Help.hlp\t12000\t2048\n"
                                "TAPES.LIB\t14048\t2049\n"
                                "EMPTY.DTP\t16097\t0\n";
    // list reads the catalogue from the sealed SETUP.EXE alone and is expected to write nothing to
    // standard error.
    const RunResult list = scratch.Herdpack("list dist/disk1/SETUP.EXE");
    ASSERT_EQ(list.Exit, 0) << list.Err;
    EXPECT_EQ(list.Out, "decoded payload: 16097 bytes, 4 catalogued files after the main program\n"
                        "name\toffset\tsize\n" + entries);
    EXPECT_EQ(list.Err, "");
    // --porcelain drops the prose and the header row. Its first line is the decoded size and the
    // entry count, tab-separated, followed by the same entries.
    const RunResult porcelain = scratch.Herdpack("list --porcelain dist/disk1/SETUP.EXE");
    ASSERT_EQ(porcelain.Exit, 0) << porcelain.Err;
    EXPECT_EQ(porcelain.Out, "16097\t4\n" + entries);

    // The catalogue does not name the main program, so --main-program supplies its name. In the
    // three-volume case this step succeeds only if extract finds volumes 2 and 3 in the dist/disk2
    // and dist/disk3 folders laid out above.
    const RunResult extract = scratch.Herdpack("extract dist/disk1/SETUP.EXE -d out --main-program Main.Exe");
    ASSERT_EQ(extract.Exit, 0) << extract.Err;
    // Installed names and source names differ in case, for example Main.Exe and MAIN.EXE. Each
    // extracted file must match its source byte for byte.
    for (const auto& [installed, source] : std::vector<std::pair<std::string, std::string>>{
             {"Main.Exe", "MAIN.EXE"}, {"UnInst.Exe", "UNINST.EXE"}, {"Help.hlp", "HELP.HLP"},
             {"TAPES.LIB", "TAPES.LIB"}, {"EMPTY.DTP", "EMPTY.DTP"}})
        EXPECT_EQ(scratch.Read("out/" + installed), scratch.Read("src/" + source)) << installed;

    // verify checks the sealed set against the description and the source files it names. The next
    // step shows it reads those sources again rather than trusting the pack.
    const RunResult verify = scratch.Herdpack("verify dist/disk1/SETUP.EXE --against product.toml");
    EXPECT_EQ(verify.Exit, 0) << verify.Err;

    // A changed product file no longer verifies.
    Bytes changed = scratch.Read("src/TAPES.LIB");
    // Flipping one bit at byte 100 is enough for verify to fail and to name the file.
    changed[100] ^= 1;
    scratch.Write("src/TAPES.LIB", changed);
    const RunResult stale = scratch.Herdpack("verify dist/disk1/SETUP.EXE --against product.toml");
    EXPECT_NE(stale.Exit, 0);
    EXPECT_NE(stale.Err.find("TAPES.LIB differs"), std::string::npos) << stale.Err;
}

// The lambda makes the test names end in /OneVolume and /ThreeVolumes. The {third} placeholder in
// the three-volume case is expanded later by WithCapacities.
INSTANTIATE_TEST_SUITE_P(Disks, HerdpackRoundTrip,
                         testing::Values(DiskSetCase{"OneVolume", "", 1},
                                         DiskSetCase{"ThreeVolumes", "--disk-capacity {third}", 3}),
                         [](const auto& param) { return std::string(param.param.Name); });

// The first pack uses a 4000-byte capacity and the second none, both into the same folder.
// Afterwards exactly one Herdsman.00 file may remain, so a repack must delete any further volumes
// left by an earlier pack.
TEST(Herdpack, RepackWithFewerVolumesRemovesTheStaleOnes) {
    Scratch scratch;
    scratch.WriteProduct();
    ASSERT_EQ(scratch.Herdpack("pack product.toml -o pack --disk-capacity 4000").Exit, 0);
    ASSERT_EQ(scratch.Herdpack("pack product.toml -o pack").Exit, 0);
    const auto listing = scratch.Listing();
    EXPECT_EQ(std::count_if(listing.begin(), listing.end(),
                            [](const std::string& line) { return line.find("Herdsman.00") != std::string::npos; }),
              1);
}

// Each stream comes with its decoded length, passed as --size, and the exact text it must decode
// to.
TEST(Herdpack, LzhDecodesTheKnownStreams) {
    struct Case {
        Bytes Stream;
        int Size;
        std::string Decoded;
    };
    // The first two streams share their leading byte yet decode to different texts and lengths.
    const std::vector<Case> cases{
        {{0xF6, 0xFB, 0xBD, 0xE0}, 3, "abc"},
        {{0xF6, 0xC9, 0x00, 0x00}, 10, "aaaaaaaaaa"},
        {{0x8D, 0x00, 0x00}, 4, "    "},
    };
    Scratch scratch;
    for (const Case& c : cases) {
        scratch.Write("in.lzh", c.Stream);
        const RunResult run = scratch.Herdpack("lzh decode --size " + std::to_string(c.Size) + " in.lzh out.bin");
        ASSERT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(scratch.Read("out.bin"), Bytes(c.Decoded.begin(), c.Decoded.end()));
    }
}

TEST(Herdpack, LzhEncodeThenDecodeIsTheIdentity) {
    Scratch scratch;
    // The corpus is an empty input, one byte, a 70000-byte run of zeros, a 5000-byte ramp and
    // 100000 sample bytes. Every one of them must survive encoding at both levels.
    Bytes zeros(70000, 0);
    Bytes ramp;
    // The cast keeps only the low 8 bits, so the ramp wraps: i=37 gives 259, which is stored as 3.
    for (int i = 0; i < 5000; ++i) ramp.push_back(static_cast<std::uint8_t>(i * 7));
    const std::vector<Bytes> corpus{{}, {0x42}, zeros, ramp, SampleBytes(100000, 9)};
    for (const std::string level : {"best", "fast"}) {
        for (std::size_t i = 0; i < corpus.size(); ++i) {
            scratch.Write("in.bin", corpus[i]);
            ASSERT_EQ(scratch.Herdpack("lzh encode --level " + level + " in.bin in.lzh").Exit, 0);
            // The decoder is given the original length through --size, so the length of each input
            // is carried outside the stream.
            const RunResult decode =
                scratch.Herdpack("lzh decode --size " + std::to_string(corpus[i].size()) + " in.lzh out.bin");
            ASSERT_EQ(decode.Exit, 0) << decode.Err;
            EXPECT_EQ(scratch.Read("out.bin"), corpus[i]) << level << " input " << i;
        }
    }
}

// The trailer is appended after 300 filler bytes, so list has to find the catalogue from the end
// of the file. The expected output is 1250 decoded bytes and two entries.
TEST(Herdpack, ListsTheWorkedExampleFromAFileThatEndsInIt) {
    Bytes file(300, 0x90);
    const Bytes trailer{
        0x05, 'A',  '.',  'D',  'L',  'L',  1,    2,    3,    4,    5,    6,    7,    8,    9,
        10,   11,   12,   13,   14,   0xE8, 0x03, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x05, 'B',
        '.',  'H',  'L',  'P',  'X',  'Y',  'Z',  'Z',  'Y',  'X',  'X',  'Y',  'Z',  'Z',  'Y',
        'X',  'Q',  'Q',  0xB0, 0x04, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x02, 0xE2, 0x04, 0x00, 0x00};
    // list reads the catalogue from the end of the file, so a byte too many or too few here would
    // shift every field; the size check pins the table at 61 bytes.
    ASSERT_EQ(trailer.size(), 61u);
    file.insert(file.end(), trailer.begin(), trailer.end());
    Scratch scratch;
    scratch.Write("example.bin", file);
    const RunResult list = scratch.Herdpack("list --porcelain example.bin");
    EXPECT_EQ(list.Exit, 0) << list.Err;
    EXPECT_EQ(list.Out, "1250\t2\nA.DLL\t1000\t200\nB.HLP\t1200\t50\n");
}

// files prints a destination kind and an installed name per line, in the description's order.
// Main.Exe is listed too, although it is not catalogued, and only Help.hlp goes to help.
TEST(Herdpack, FilesSaysWhereEachFileGoes) {
    Scratch scratch;
    scratch.WriteProduct();
    const RunResult files = scratch.Herdpack("files product.toml");
    EXPECT_EQ(files.Exit, 0) << files.Err;
    EXPECT_EQ(files.Out, "dest\tMain.Exe\ndest\tUnInst.Exe\nhelp\tHelp.hlp\ndest\tTAPES.LIB\ndest\tEMPTY.DTP\n");
}

// A VolumeCount that clamps to the real count is the installer's own reading of it; texts may use every
// character of Windows-1252, which is what the installer's texts are written in.
TEST(Herdpack, AcceptsWhatTheInstallerReadsAlike) {
    // Each case is an extra line for [setup], a capacity suffix, and a predicate over the record
    // that the pack generates.
    struct Case {
        const char* Setup;
        const char* Capacity;
        std::function<bool(const SetupRecord&)> Holds;
    };
    // Here VolumeCount 0 with a one-volume pack and 7 with a three-volume pack are packed and kept
    // as written. In the bad-input suite, 1 against three volumes and 2 against one are refused.
    const std::vector<Case> cases{
        {"VolumeCount = 0\n", "", [](const SetupRecord& r) { return r.Config.VolumeCount == 0; }},
        {"VolumeCount = 7\n", " --disk-capacity {third}", [](const SetupRecord& r) { return r.Config.VolumeCount == 7; }},
        {"ExpectedArchiveSize = 1\n", "", [](const SetupRecord& r) { return r.ExpectedArchiveSize == 1; }},
        // The euro sign, curly quotes, the en and em dash, the trademark sign, and Latin-1's e acute.
        {"TitleText = \"\u20ac \u201cTape\u201d \u2013\u2014 Herd\u2122 caf\u00e9\"\n", "",
         [](const SetupRecord& r) { return r.Config.TitleText == "\x80 \x93Tape\x94 \x96\x97 Herd\x99 caf\xE9"; }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh Scratch, so its extra setup line is added to an unchanged
        // description.
        Scratch scratch;
        scratch.WriteProduct(c.Setup);
        const RunResult pack = scratch.Herdpack(scratch.WithCapacities(std::string("pack product.toml -o pack") + c.Capacity));
        ASSERT_EQ(pack.Exit, 0) << c.Setup << pack.Err;
        EXPECT_TRUE(c.Holds(RecordInSource(scratch.Read("pack/setup_config.cpp")))) << c.Setup;
    }
}

// verify reads the volumes that the installer reads: a further volume beside them is no part of the set.
TEST(Herdpack, VerifyReadsOnlyTheVolumesOfVolumeCount) {
    Scratch scratch;
    scratch.WriteProduct("VolumeCount = 1\n");
    ASSERT_EQ(scratch.Herdpack("pack product.toml -o dist/disk1").Exit, 0);
    scratch.Write("build/SETUP.EXE", MinimalPeImage());
    ASSERT_EQ(scratch.Herdpack("seal --unchecked build/SETUP.EXE dist/disk1/catalogue.trailer -o dist/disk1/SETUP.EXE").Exit, 0);
    // This 500-byte file is named like a second volume, but VolumeCount = 1 means verify must
    // neither read it nor report it.
    scratch.Write("dist/disk1/Herdsman.002", SampleBytes(500, 7));
    const RunResult verify = scratch.Herdpack("verify dist/disk1/SETUP.EXE --against product.toml");
    EXPECT_EQ(verify.Exit, 0) << verify.Err;
    EXPECT_NE(verify.Out.find("on 1 volume\n"), std::string::npos) << verify.Out;
}

// Builds without a payload of their own take the description's texts, one volume and the classic size.
TEST(Herdpack, ConfigWritesTheSourceWithoutPacking) {
    Scratch scratch;
    scratch.WriteProduct("ExpectedArchiveSize = 4242\n");
    // config writes only the source, with no volumes, so VolumeCount is 1 even though nothing is
    // packed.
    const RunResult run = scratch.Herdpack("config product.toml -o gen/config.cpp");
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const SetupRecord config = RecordInSource(scratch.Read("gen/config.cpp"));
    EXPECT_EQ(config.Config.VolumeCount, 1);
    EXPECT_EQ(config.Config.ProductName, "Fixture");
    EXPECT_EQ(config.ExpectedArchiveSize, 4242);

    // Rewriting the description without the extra line removes ExpectedArchiveSize. The record
    // then falls back to 1310000, and its check record counts no volumes.
    scratch.WriteProduct();
    ASSERT_EQ(scratch.Herdpack("config product.toml -o gen/plain.cpp").Exit, 0);
    const SetupRecord plain = RecordInSource(scratch.Read("gen/plain.cpp"));
    EXPECT_EQ(plain.ExpectedArchiveSize, 1310000);
    EXPECT_EQ(plain.Check.VolumeCount, 0) << "nothing packed, nothing to check";
}

// Bad input: one line on standard error, a non-zero exit and nothing new or changed in the folder.
struct BadInput {
    const char* Name;
    const char* ExtraSetup;      // added to the product's [setup]
    // A key that Break recognises. The empty string matches none of its branches, so nothing is
    // prepared.
    const char* Prepare;         // what to break, see Break()
    const char* Arguments;
    const char* ErrorContains;
};

void PrintTo(const BadInput& bad, std::ostream* out) {
    *out << bad.Name << " (herdpack " << bad.Arguments << ")";
}

class HerdpackBadInput : public testing::TestWithParam<BadInput> {};

// Each branch is chosen by an exact key or a prefix. Keys starting with "sealed" or "three" first
// build and seal a set in dist/disk1, and the later branches then damage that set. Building must
// therefore come before damaging.
void Break(const Scratch& scratch, const std::string& what) {
    // A sealed one-volume set in dist/, built the same way each time.
    if (what.rfind("sealed", 0) == 0 || what.rfind("three", 0) == 0) {
        // The "three" keys pack at a third of the capacity, into three volumes that all stay in
        // dist/disk1, unlike the separate disk folders of the round trip.
        const std::string capacity = what.rfind("three", 0) == 0 ? scratch.WithCapacities(" --disk-capacity {third}") : "";
        // A failed ASSERT here returns from Break only, so the calling test still runs its own
        // checks.
        ASSERT_EQ(scratch.Herdpack("pack product.toml -o dist/disk1" + capacity).Exit, 0);
        scratch.Write("build/SETUP.EXE", MinimalPeImage());
        ASSERT_EQ(scratch.Herdpack("seal --unchecked build/SETUP.EXE dist/disk1/catalogue.trailer -o dist/disk1/SETUP.EXE").Exit, 0);
    }
    if (what == "three, then VolumeCount = 1") {
        // A description changed after the pack: its installer would read the first disk alone.
        scratch.EditProduct([](std::string& toml) { toml.insert(toml.find("[setup]\n") + 8, "VolumeCount = 1\n"); });
    }
    if (what == "main program is catalogued") {
        // The 10 characters replaced are "Main.Exe" with its quotes. Making the main program
        // help.HLP collides with the catalogued Help.hlp even though the case differs, which the
        // expected "appears twice" error shows.
        scratch.EditProduct([](std::string& toml) { toml.replace(toml.find("\"Main.Exe\""), 10, "\"help.HLP\""); });
    }
    if (what == "multi-line text") {
        scratch.Write("product.toml", "[setup]\nMainProgramFile = \"Main.Exe\"\nTitleText = \"\"\"\nTape\nHerd \u2603\nsman\"\"\"\n");
    }
    if (what == "missing source") std::filesystem::remove(scratch.Dir() / "src/TAPES.LIB");
    if (what == "broken toml") scratch.Write("product.toml", "[setup\nProductName = 1\n");
    if (what == "long name") {
        // The 11 characters replaced are "TAPES.LIB" with its quotes. The new name has 20
        // characters, one more than the 19 that the error allows.
        scratch.EditProduct(
            [](std::string& toml) { toml.replace(toml.find("\"TAPES.LIB\""), 11, "\"TWENTY.BYTES.NAME.XY\""); });
    }
    // substr(6) drops "named ", so "named AUX.DAT" renames TAPES.LIB to AUX.DAT in the
    // description.
    if (what.rfind("named ", 0) == 0) {
        scratch.EditProduct(
            [&](std::string& toml) { toml.replace(toml.find("\"TAPES.LIB\""), 11, '"' + what.substr(6) + '"'); });
    }
    if (what == "unsealed") scratch.Write("build/SETUP.EXE", MinimalPeImage());
    if (what == "sealed, truncated setup") {
        Bytes setup = scratch.Read("dist/disk1/SETUP.EXE");
        // Cutting 30 bytes off the end of the sealed program leaves a trailer that no longer lines
        // up.
        setup.resize(setup.size() - 30);
        scratch.Write("dist/disk1/SETUP.EXE", setup);
    }
    if (what == "sealed, truncated image") {
        Bytes setup = scratch.Read("dist/disk1/SETUP.EXE");
        // Only the first 0x300 bytes are kept, which list reports as a truncated image.
        setup.resize(0x300);
        scratch.Write("dist/disk1/SETUP.EXE", setup);
    }
    if (what == "sealed, cut volume") {
        Bytes volume = scratch.Read("dist/disk1/Herdsman.001");
        volume.resize(volume.size() / 2);
        scratch.Write("dist/disk1/Herdsman.001", volume);
    }
    if (what == "three, third disk missing") std::filesystem::remove(scratch.Dir() / "dist/disk1/Herdsman.003");
    if (what == "sealed, no volume") std::filesystem::remove(scratch.Dir() / "dist/disk1/Herdsman.001");
    if (what == "sealed, bytes behind the stream") {
        Bytes volume = scratch.Read("dist/disk1/Herdsman.001");
        // Ten zero bytes after the stream leave the volume longer than its stream, and extract
        // rejects that.
        volume.insert(volume.end(), 10, 0);
        scratch.Write("dist/disk1/Herdsman.001", volume);
    }
    if (what == "sealed, name leads out" || what.rfind("sealed, named ", 0) == 0) {
        // Same length, so the trailer stays in line: only the name changes.
        Bytes setup = scratch.Read("dist/disk1/SETUP.EXE");
        // substr(14) drops "sealed, named ". Both "../ES.LIB" and "COM1 .DAT" have 9 characters,
        // like TAPES.LIB.
        const std::string from = "TAPES.LIB", to = what == "sealed, name leads out" ? "../ES.LIB" : what.substr(14);
        // std::search finds the first place where the name appears in the sealed program, and the
        // copy overwrites it in place. The ASSERT stops Break if the name is not there as plain
        // bytes.
        const auto at = std::search(setup.begin(), setup.end(), from.begin(), from.end());
        ASSERT_NE(at, setup.end());
        std::copy(to.begin(), to.end(), at);
        scratch.Write("dist/disk1/SETUP.EXE", setup);
    }
    // Plain text with no MZ header, which seal refuses as not a Windows program.
    if (what == "not a program") scratch.Write("build/SETUP.EXE", std::string("just text, no MZ"));
    if (what == "bad trailer file") {
        scratch.Write("build/SETUP.EXE", MinimalPeImage());
        // A 14-byte trailer file, too short for seal, which reports that it "holds only" so much.
        scratch.Write("bad.trailer", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0, 0, 0, 0});
    }
    // A two-byte stream is enough here, since the case fails on the negative --size.
    if (what == "stream") scratch.Write("in.lzh", Bytes{0xF6, 0xFB});
}

// The listing is taken after Break and before the command, so only changes made by the failing
// command itself count.
TEST_P(HerdpackBadInput, FailsCleanly) {
    const BadInput& bad = GetParam();
    Scratch scratch;
    scratch.WriteProduct(bad.ExtraSetup);
    Break(scratch, bad.Prepare);
    const auto before = scratch.Listing();
    const RunResult run = scratch.Herdpack(scratch.WithCapacities(bad.Arguments));
    EXPECT_NE(run.Exit, 0);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find(bad.ErrorContains), std::string::npos) << run.Err;
    ASSERT_FALSE(run.Err.empty());
    // The only newline must be the last character. The ASSERT above matters: on an empty Err,
    // size()-1 wraps to the largest size_t, which equals npos, so an empty message would pass this
    // check.
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "one line: " << run.Err;
    EXPECT_EQ(scratch.Listing(), before);
}

// Each case's Name becomes its test name, the same way as for the round trip.
INSTANTIATE_TEST_SUITE_P(
    Cases, HerdpackBadInput,
    testing::Values(
        BadInput{"MissingProduct", "", "", "pack nothing.toml -o pack", "cannot open nothing.toml"},
        BadInput{"BrokenToml", "", "broken toml", "pack product.toml -o pack", "product.toml:"},
        BadInput{"ConfigOfBrokenToml", "", "broken toml", "config product.toml -o gen/config.cpp", "product.toml:"},
        BadInput{"UnknownSetupField", "Colour = 1\n", "", "pack product.toml -o pack", "unknown setup field \"Colour\""},
        BadInput{"WrongFieldType", "VolumeCount = \"two\"\n", "", "pack product.toml -o pack", "VolumeCount must be"},
        BadInput{"TextOutsideAnsi", "TitleText = \"Tape \\u2603\"\n", "", "pack product.toml -o pack",
                 "product.toml:5: TitleText holds U+2603 \"\u2603\", which Windows-1252"},
        BadInput{"PublisherOutsideAnsi", "Publisher = \"Fernhollow \\u2603\"\n", "", "pack product.toml -o pack",
                 "product.toml:5: Publisher holds U+2603 \"\u2603\", which Windows-1252"},
        BadInput{"UnassignedWindows1252Byte", "AbortedText = \"Stop\\u0081\"\n", "", "pack product.toml -o pack",
                 "product.toml:5: AbortedText holds U+0081"},
        BadInput{"TextOutsideAnsiOnALaterLine", "", "multi-line text", "config product.toml -o gen/config.cpp",
                 "product.toml:5: TitleText holds U+2603"},
        BadInput{"ArchiveSizeZero", "ExpectedArchiveSize = 0\n", "", "pack product.toml -o pack",
                 "ExpectedArchiveSize must be an integer from 1 to"},
        BadInput{"ArchiveIsTheMainProgram", "JoinedArchiveFile = \"MAIN.exe\"\n", "", "pack product.toml -o pack",
                 "JoinedArchiveFile \"MAIN.exe\" names the same file as MainProgramFile \"Main.Exe\""},
        BadInput{"ArchiveIsAKeptFile", "JoinedArchiveFile = \"tapes.lib\"\n", "", "config product.toml -o gen/config.cpp",
                 "JoinedArchiveFile \"tapes.lib\" names the same file as the catalogued \"TAPES.LIB\""},
        BadInput{"MainProgramIsCatalogued", "", "main program is catalogued", "files product.toml",
                 "file name \"Help.hlp\" appears twice"},
        BadInput{"VolumeCountBelowThePack", "VolumeCount = 1\n", "", "pack product.toml -o pack --disk-capacity {third}",
                 "VolumeCount = 1 makes the installer read 1 volume, but the product packs into 3"},
        BadInput{"VolumeCountAboveThePack", "VolumeCount = 2\n", "", "pack product.toml -o pack",
                 "VolumeCount = 2 makes the installer read 2 volumes, but the product packs into 1"},
        BadInput{"NameTooLong", "", "long name", "pack product.toml -o pack", "at most 19"},
        BadInput{"MissingSource", "", "missing source", "pack product.toml -o pack", "src/TAPES.LIB"},
        BadInput{"UnknownFileOverride", "", "", "pack product.toml -o pack --file NOPE.EXE=src/MAIN.EXE",
                 "\"NOPE.EXE\", which is not a file of the product"},
        BadInput{"FourVolumes", "", "", "pack product.toml -o pack --disk-capacity {quarter}", "at most 3"},
        BadInput{"NoCapacity", "", "", "pack product.toml -o pack --disk-capacity 0", "at least 1 byte"},
        BadInput{"ListUnsealed", "", "unsealed", "list build/SETUP.EXE", "not sealed"},
        BadInput{"ListTruncatedSetup", "", "sealed, truncated setup", "list dist/disk1/SETUP.EXE", "does not line up"},
        BadInput{"ListTruncatedImage", "", "sealed, truncated image", "list dist/disk1/SETUP.EXE", "truncated"},
        BadInput{"SealTwice", "", "sealed", "seal dist/disk1/SETUP.EXE dist/disk1/catalogue.trailer", "sealed before"},
        BadInput{"SealNotAProgram", "", "not a program",
                 "seal build/SETUP.EXE product.toml -o sealed.exe", "not a Windows program"},
        BadInput{"SealBadTrailer", "", "bad trailer file", "seal build/SETUP.EXE bad.trailer -o sealed.exe",
                 "holds only"},
        BadInput{"ExtractCutVolume", "", "sealed, cut volume", "extract dist/disk1/SETUP.EXE -d out",
                 "a volume is missing or cut short"},
        BadInput{"ExtractMissingThirdVolume", "", "three, third disk missing", "extract dist/disk1/SETUP.EXE -d out",
                 "a volume is missing or cut short"},
        BadInput{"ExtractNoVolume", "", "sealed, no volume", "extract dist/disk1/SETUP.EXE -d out",
                 "first volume Herdsman.001"},
        BadInput{"ExtractBytesBehindStream", "", "sealed, bytes behind the stream",
                 "extract dist/disk1/SETUP.EXE -d out", "behind the end of its stream"},
        BadInput{"ExtractNameLeadsOut", "", "sealed, name leads out", "extract dist/disk1/SETUP.EXE -d out",
                 "\"../ES.LIB\" is not a plain file name"},
        BadInput{"VerifyReadsVolumeCountVolumes", "", "three, then VolumeCount = 1",
                 "verify dist/disk1/SETUP.EXE --against product.toml", "a volume is missing or cut short"},
        BadInput{"VerifyMissesAVolumeOfVolumeCount", "VolumeCount = 3\n", "three, third disk missing",
                 "verify dist/disk1/SETUP.EXE --against product.toml",
                 "VolumeCount is 3, but the volume Herdsman.003 that the installer asks for is not in the disk set"},
        // Names that Windows would alter or open as a device, in a description and in a forged trailer.
        BadInput{"NameIsADevice", "", "named AUX.DAT", "pack product.toml -o pack",
                 "\"AUX.DAT\" is a Windows device name"},
        BadInput{"NameIsADeviceBeforeBlanks", "", "named NUL .DAT", "pack product.toml -o pack",
                 "\"NUL .DAT\" is a Windows device name"},
        BadInput{"NameEndsInADot", "", "named TAPES.LIB.", "pack product.toml -o pack", "ends in a dot or a blank"},
        BadInput{"ExtractNameIsADevice", "", "sealed, named COM1 .DAT", "extract dist/disk1/SETUP.EXE -d out",
                 "\"COM1 .DAT\" is a Windows device name"},
        BadInput{"VerifyOtherProduct", "", "sealed",
                 "verify dist/disk1/SETUP.EXE --against product.toml --file Main.Exe=src/UNINST.EXE", "Main.Exe differs"},
        BadInput{"LzhDecodeNegativeSize", "", "stream", "lzh decode --size -1 in.lzh out.bin", "--size"},
        BadInput{"LzhEncodeMissingInput", "", "", "lzh encode missing.bin out.lzh", "cannot open missing.bin"}),
    [](const auto& param) { return std::string(param.param.Name); });

// A description written on Windows names its files with backslashes; they are the same files here.
TEST(Herdpack, SourcesWithBackslashesAreTheSameFiles) {
    // The same product is packed twice, once with forward slashes and once with backslashes in its
    // source paths. The two first volumes must be byte for byte equal.
    Scratch scratch;
    scratch.WriteProduct();
    ASSERT_EQ(scratch.Herdpack("pack product.toml -o slashes").Exit, 0);
    scratch.EditProduct([](std::string& toml) {
        // The search goes on from at, which now starts with "src and a backslash rather than
        // "src/, so each path is rewritten once. The C++ text puts two backslashes into the TOML,
        // and a TOML basic string reads them as one backslash.
        for (std::size_t at = toml.find("\"src/"); at != std::string::npos; at = toml.find("\"src/", at))
            toml.replace(at, 5, "\"src\\\\");
    });
    const RunResult pack = scratch.Herdpack("pack product.toml -o backslashes");
    ASSERT_EQ(pack.Exit, 0) << pack.Err;
    EXPECT_EQ(scratch.Read("backslashes/Herdsman.001"), scratch.Read("slashes/Herdsman.001"));
}

// The expected error of a bad description, shared with the test of herdpack.exe under Wine (tests/e2e), which
// must print the same line.
TEST(Herdpack, ABadDescriptionGivesTheExpectedOneLineError) {
    Scratch scratch;
    // HERD_SOURCE_DIR points into the source tree, so this test and the Wine test read the same
    // expected files.
    const std::string expected = HERD_SOURCE_DIR "/tests/packer/expected/";
    fs::copy_file(expected + "bad_description.toml", scratch.Dir() / "bad_description.toml");
    const RunResult pack = scratch.Herdpack("pack bad_description.toml -o out");
    // The exit code must be exactly 1, not just non-zero.
    EXPECT_EQ(pack.Exit, 1);
    std::ifstream in(expected + "bad_description.stderr", std::ios::binary);
    // The stderr file is read in binary and compared whole, so its line ending must match exactly.
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(pack.Err, line);
    // A failed pack must not create its output folder.
    EXPECT_FALSE(fs::exists(scratch.Dir() / "out"));
}

} // namespace
