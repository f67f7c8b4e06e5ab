#pragma once
// A scratch folder with a small product, and a way to run the real herdpack in it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The fixture's disks: small clusters, so that its small archive can spread over three or four disks, and disk 1
// keeps room for MinimalPeImage sealed with the fixture's trailer (1141 bytes).
inline constexpr std::uintmax_t kFixtureClusterSize = 128;
inline constexpr std::uintmax_t kFixtureSetupReserve = 1280;

struct RunResult {
    int Exit = -1;
    std::string Out;
    std::string Err;
};

class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& Dir() const { return Dir_; }
    std::filesystem::path Write(const std::string& relative, const Bytes& bytes) const;
    std::filesystem::path Write(const std::string& relative, const std::string& text) const;
    Bytes Read(const std::string& relative) const;
    // Every file below the folder, with its size, for "nothing was left behind" checks.
    std::vector<std::string> Listing() const;
    // Runs herdpack in the folder with the given arguments (shell words).
    RunResult Herdpack(const std::string& arguments) const;

    // A product of five files (main program, uninstaller, help, library, data) with pseudo-random but
    // compressible contents, described in product.toml, on disks of kFixtureClusterSize-byte clusters that
    // keep kFixtureSetupReserve bytes of disk 1 for the setup program.
    void WriteProduct(const std::string& extraSetup = "") const;
    // Rewrites product.toml with its text as edit leaves it.
    void EditProduct(const std::function<void(std::string&)>& edit) const;
    // The size of the product's archive, measured on the compressed sources.
    std::uintmax_t ArchiveSize() const;
    // The arguments with "{third}" and "{quarter}" replaced by the disk capacities that split this product's
    // archive into exactly three volumes, or into four (one too many). The archive must outweigh two reserves.
    std::string WithCapacities(std::string arguments) const;

private:
    std::filesystem::path Dir_;
};

// Deterministic test data: a mix of text-like runs and noise, from a fixed seed.
Bytes SampleBytes(std::size_t size, std::uint32_t seed);

// The smallest PE image that herdpack accepts as an unsealed setup program: headers and one section of
// 0x200 zero bytes at 0x200, with the run-from-swap flags set.
Bytes MinimalPeImage();
// The same with a full 32-bit optional header (and so a security directory): small enough for a test, complete
// enough for osslsigncode to sign.
Bytes SignablePeImage();

// A throw-away test authority and signing certificate made by openssl (tests/support/make-test-certificate.sh)
// in dir: ca.pem, signer.pem, signer.key, and signer.p12 with the password kTestSigningPassword.
inline constexpr const char* kTestSigningPassword = "throw-away";
void MakeTestCertificate(const std::filesystem::path& dir);
// Runs a shell command line; its exit code.
int Shell(const std::string& command);

#include "packer/setup_record.h"

// The setup record in a record block's generated source (herdpack config or pack): its byte list, decoded. A
// source that does not hold a whole block fails the test that asked.
SetupRecord RecordInSource(const Bytes& source);

// A stub as herdpack build reads one: SignablePeImage with a second section, ".herdrec", holding the block.
Bytes StubImage(const Bytes& block);
