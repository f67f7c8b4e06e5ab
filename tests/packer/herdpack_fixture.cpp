/*
 * Gives each test its own folder, builds a small product, runs the herdpack binary there, and
 * makes PE images and decoded records for tests to feed it. A Scratch owns one folder: its
 * constructor empties and creates it, and its destructor deletes it. Herdpack runs the tool with
 * that folder as the working directory, so every relative path in its arguments resolves against
 * it. ArchiveSize and WithCapacities run herdpack itself to measure the compressed sources.
 * Helpers that make a file delete it again, so Listing taken before and after a run sees only what
 * the run left.
 */
#include "herdpack_fixture.h"

#include "payload/catalogue_format.h"
#include "payload/record_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so the "\r\n" and NUL bytes that SampleBytes writes come
// back unchanged.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

Scratch::Scratch() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterized tests have a '/' in their suite and test names; replacing it keeps each test
    // to one folder level instead of nested folders.
    std::replace(name.begin(), name.end(), '/', '_');
    // The process id keeps separate test processes apart, and the test name keeps tests within one
    // process apart.
    Dir_ = fs::temp_directory_path() / ("herdpack-test-" + std::to_string(::getpid())) / name;
    // Clears anything a crashed earlier run with the same pid and test left behind.
    fs::remove_all(Dir_);
    fs::create_directories(Dir_);
}

Scratch::~Scratch() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    fs::remove_all(Dir_, ignored);
}

fs::path Scratch::Write(const std::string& relative, const Bytes& bytes) const {
    const fs::path path = Dir_ / relative;
    // Creates any missing folders on the way, so callers can write "dist/disk2/..." without
    // preparing it.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

fs::path Scratch::Write(const std::string& relative, const std::string& text) const {
    return Write(relative, Bytes(text.begin(), text.end()));
}

Bytes Scratch::Read(const std::string& relative) const {
    const std::string text = Slurp(Dir_ / relative);
    return Bytes(text.begin(), text.end());
}

std::vector<std::string> Scratch::Listing() const {
    std::vector<std::string> entries;
    // Directories are listed too, but without a size. The iteration order is unspecified, so the
    // entries are sorted before comparison.
    for (const auto& entry : fs::recursive_directory_iterator(Dir_)) {
        std::string line = fs::relative(entry.path(), Dir_).string();
        if (entry.is_regular_file()) line += " " + std::to_string(entry.file_size());
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

RunResult Scratch::Herdpack(const std::string& arguments) const {
    // The folder and binary paths are quoted, while the arguments are left bare so the shell
    // splits them into words.
    const std::string command = "cd '" + Dir_.string() + "' && '" HERDPACK_PATH "' " + arguments +
                                " >.stdout 2>.stderr";
    RunResult result;
    result.Exit = Shell(command);
    result.Out = Slurp(Dir_ / ".stdout");
    result.Err = Slurp(Dir_ / ".stderr");
    // Removing the capture files keeps them out of a later Listing, so before/after comparisons
    // only see the tool's own output.
    fs::remove(Dir_ / ".stdout");
    fs::remove(Dir_ / ".stderr");
    return result;
}

void Scratch::WriteProduct(const std::string& extraSetup) const {
    // Sizes 2048 and 2049 sit on either side of a 128-byte cluster boundary, and EMPTY.DTP gives a
    // zero-length file.
    Write("src/MAIN.EXE", SampleBytes(9000, 1));
    Write("src/UNINST.EXE", SampleBytes(3000, 2));
    Write("src/HELP.HLP", SampleBytes(2048, 3));
    Write("src/TAPES.LIB", SampleBytes(2049, 4));
    Write("src/EMPTY.DTP", Bytes{});
    // extraSetup lands at the end of [setup]. The [pack] keys each sit on their own "key = value"
    // line, which is what edits that search for "\nkey = " rely on.
    Write("product.toml", "[setup]\n"
                          "ProductName = \"Fixture\"\n"
                          "MainProgramFile = \"Main.Exe\"\n"
                          "NoticeText = \"Fixture \\\"quoted\\\" \\\\ notice\"\n" +
                              extraSetup + "\n[pack]\ncluster_size = " + std::to_string(kFixtureClusterSize) +
                              "\nsetup_reserve = " + std::to_string(kFixtureSetupReserve) + "\n\n[main]\nsource = \"src/MAIN.EXE\"\n"
                              "[[file]]\nname = \"UnInst.Exe\"\nsource = \"src/UNINST.EXE\"\n"
                              "[[file]]\nname = \"Help.hlp\"\nsource = \"src/HELP.HLP\"\n"
                              "[[file]]\nname = \"TAPES.LIB\"\nsource = \"src/TAPES.LIB\"\n"
                              "[[file]]\nname = \"EMPTY.DTP\"\nsource = \"src/EMPTY.DTP\"\n");
}

void Scratch::EditProduct(const std::function<void(std::string&)>& edit) const {
    const Bytes bytes = Read("product.toml");
    std::string toml(bytes.begin(), bytes.end());
    edit(toml);
    Write("product.toml", toml);
}

std::uintmax_t Scratch::ArchiveSize() const {
    // The archive is the payload (the sources back to back) compressed: measured without the description,
    // whose VolumeCount may be set for the very capacity measured with it.
    Bytes payload;
    // Same files in the same order as WriteProduct, so the payload matches what pack concatenates.
    for (const char* source : {"MAIN.EXE", "UNINST.EXE", "HELP.HLP", "TAPES.LIB", "EMPTY.DTP"}) {
        const Bytes bytes = Read(std::string("src/") + source);
        payload.insert(payload.end(), bytes.begin(), bytes.end());
    }
    Write(".measure.bin", payload);
    const RunResult encode = Herdpack("lzh encode .measure.bin .measure.lzh");
    EXPECT_EQ(encode.Exit, 0) << encode.Err;
    const std::uintmax_t size = fs::file_size(Dir_ / ".measure.lzh");
    fs::remove(Dir_ / ".measure.bin");
    fs::remove(Dir_ / ".measure.lzh");
    return size;
}

std::string Scratch::WithCapacities(std::string arguments) const {
    // Each token is replaced only at its first occurrence, and ArchiveSize runs only when a token
    // is present.
    for (const auto& [token, parts] : {std::pair<std::string, std::uintmax_t>{"{third}", 3}, {"{quarter}", 4}}) {
        const auto at = arguments.find(token);
        if (at == std::string::npos) continue;
        // Three disks: the smallest of whole clusters that hold the archive beside disk 1's reserve. Four: the
        // largest on which three do not.
        const std::uintmax_t total = ArchiveSize() + kFixtureSetupReserve;
        // For three disks, (total+2)/3 is ceil(total/3), and adding a cluster minus one before the
        // floor on the next line rounds it up to a whole cluster. For example, total 9280 gives
        // 3094, then 3221, then 3200, and 3×3200 ≥ 9280. For four disks, (total−1)/3 is floored to
        // 3072, and 3×3072 = 9216 < 9280.
        std::uintmax_t capacity = parts == 3 ? (total + 2) / 3 + kFixtureClusterSize - 1 : (total - 1) / 3;
        capacity -= capacity % kFixtureClusterSize;
        arguments.replace(at, token.size(), std::to_string(capacity));
    }
    return arguments;
}

Bytes SampleBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    static const std::string words[] = {"herd ", "tape ", "TapeHerdsman ", "\r\n", "backup ", std::string(4, '\0')};
    Bytes bytes;
    // A word can overshoot the size, so the loop stops at or past it and resize trims to exactly
    // size bytes.
    while (bytes.size() < size) {
        // Roughly one step in four adds a noise byte, and the rest add a repeated word, which
        // keeps the data compressible.
        if (random() % 4 == 0) {
            bytes.push_back(static_cast<std::uint8_t>(random()));
        } else {
            const std::string& word = words[random() % std::size(words)];
            bytes.insert(bytes.end(), word.begin(), word.end());
        }
    }
    bytes.resize(size);
    return bytes;
}

namespace {

// Headers and one 0x200-byte section at 0x200; with an optional header, the 32-bit one with its 16 data
// directories and the fields that a signing tool reads.
Bytes PeImage(bool optionalHeader) {
    // The image is 0x400 bytes: headers in the first 0x200 and the single section's raw data in
    // the second.
    Bytes image(0x400, 0);
    image[0] = 'M';
    image[1] = 'Z';
    // e_lfanew points at 0x40, where "PE" plus two zero bytes put the COFF header at 0x44.
    WriteInt32Le(&image[0x3C], 0x40);
    image[0x40] = 'P';
    image[0x41] = 'E';
    const std::size_t coff = 0x44;
    image[coff + 2] = 1; // one section, no symbols
    image[coff + 18] = 0x02; // an executable image
    image[coff + 19] = 0x0C; // that runs from the swap file when started from removable media or the network
    // Without an optional header its size field stays 0, so the section table follows the COFF
    // header directly.
    std::size_t section = coff + 20;
    if (optionalHeader) {
        image[coff] = 0x4C; // i386
        image[coff + 1] = 0x01;
        image[coff + 16] = 224;
        const std::size_t optional = coff + 20;
        image[optional] = 0x0B;
        image[optional + 1] = 0x01;
        WriteInt32Le(&image[optional + 32], 0x1000); // section alignment
        WriteInt32Le(&image[optional + 36], 0x200);  // file alignment
        WriteInt32Le(&image[optional + 56], 0x2000); // size of image
        WriteInt32Le(&image[optional + 60], 0x200);  // size of headers
        image[optional + 68] = 2;                    // GUI subsystem
        image[optional + 92] = 16;                   // data directories
        // The section header moves past the 224-byte optional header, whose size is set at
        // coff+16.
        section += 224;
        WriteInt32Le(&image[section + 8], 0x200);   // virtual size
        WriteInt32Le(&image[section + 12], 0x1000); // virtual address
    }
    std::copy_n(".text", 5, image.begin() + static_cast<long>(section));
    WriteInt32Le(&image[section + 16], 0x200); // raw size
    WriteInt32Le(&image[section + 20], 0x200); // raw pointer
    return image;
}

} // namespace

Bytes MinimalPeImage() { return PeImage(false); }

Bytes StubImage(const Bytes& block) {
    Bytes image = PeImage(true);
    // The second section header follows the first header's 40 bytes.
    const std::size_t coff = 0x44, section = coff + 20 + 224 + 40;
    image[coff + 2] = 2;
    std::copy_n(".herdrec", 8, image.begin() + static_cast<long>(section));
    // The block is rounded up to the 0x200 file alignment; for example, 700 bytes takes 1024.
    const auto rawSize = static_cast<std::int32_t>((block.size() + 0x1FF) / 0x200 * 0x200);
    WriteInt32Le(&image[section + 8], static_cast<std::int32_t>(block.size())); // virtual size
    WriteInt32Le(&image[section + 12], 0x2000);                                 // virtual address
    WriteInt32Le(&image[section + 16], rawSize);
    // At this point the image is still 0x400 bytes, so the block's raw data starts right after the
    // first section.
    WriteInt32Le(&image[section + 20], static_cast<std::int32_t>(image.size()));
    image.insert(image.end(), block.begin(), block.end());
    // Pads the block with zeros up to its rounded raw size.
    image.resize(0x400 + static_cast<std::size_t>(rawSize), 0);
    return image;
}

Bytes SignablePeImage() { return PeImage(true); }

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    // A command killed by a signal has no exit code and reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MakeTestCertificate(const fs::path& dir) {
    // ASSERT_EQ in a void helper ends only this function on failure, not the calling test.
    ASSERT_EQ(Shell("'" HERD_SOURCE_DIR "/tests/support/make-test-certificate.sh' '" + dir.string() + "' '" +
                    kTestSigningPassword + "'"),
              0);
}

SetupRecord RecordInSource(const Bytes& source) {
    const std::string text(source.begin(), source.end());
    Bytes block(kSetupRecordCapacity, 0);
    // "] = {" marks where the generated array's initializer starts.
    const std::size_t open = text.find("] = {");
    EXPECT_NE(open, std::string::npos) << text;
    std::size_t at = open + 5, used = 0;
    // Reads decimal numbers one by one until the closing '}' or a full block. Any bytes not filled
    // in stay zero up to kSetupRecordCapacity.
    while (open != std::string::npos && used < block.size()) {
        at = text.find_first_of("0123456789}", at);
        if (at == std::string::npos || text[at] == '}') break;
        std::size_t length = 0;
        // stoul reports how many characters it consumed, which moves the scan past the number.
        // Each value is truncated to one byte.
        block[used++] = static_cast<std::uint8_t>(std::stoul(text.substr(at), &length));
        at += length;
    }
    RecordBlockHeader header;
    std::span<const std::uint8_t> content;
    SetupRecord record;
    // A failed parse or decode records a test failure, but the function still returns a
    // default-constructed record.
    EXPECT_EQ(ParseRecordBlock(block, kSetupRecordKind, SetupRecordFieldList(), &header, &content),
              RecordBlockFault::None);
    EXPECT_TRUE(DecodeSetupRecord(content, &record));
    return record;
}
