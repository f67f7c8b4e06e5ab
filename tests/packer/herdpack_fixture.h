#pragma once
// A scratch folder with a small product, and a way to run the real herdpack in it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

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
    // compressible contents, described in product.toml.
    void WriteProduct(const std::string& extraSetup = "") const;
    // The arguments with "{third}" and "{quarter}" replaced by the disk capacities that split this product's
    // archive into exactly three volumes, or into four (one too many), measured on the compressed sources.
    std::string WithCapacities(std::string arguments) const;

private:
    std::filesystem::path Dir_;
};

// Deterministic test data: a mix of text-like runs and noise, from a fixed seed.
Bytes SampleBytes(std::size_t size, std::uint32_t seed);

// The smallest PE image that herdpack accepts as an unsealed setup program: headers and one section.
Bytes MinimalPeImage();
