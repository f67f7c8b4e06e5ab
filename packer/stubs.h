#pragma once
// The setup program and uninstaller stubs: programs built once, each with a compiled default record in its
// ".herdrec" section (payload/record_block.h), into which herdpack writes a product's record. A vendor needs
// herdpack and the stubs, no compiler.
#include "packer/product_description.h"
#include "payload/record_block.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The stubs' file names in a stubs folder.
inline constexpr const char* kSetupStubName = "SETUP.EXE";
inline constexpr const char* kUninstallerStubName = "UnInstal.Exe";
// The symbols of the record blocks in the programs' generated sources.
inline constexpr const char* kSetupRecordSymbol = "kSetupRecordBlock";
inline constexpr const char* kUninstallRecordSymbol = "kUninstallRecordBlock";

// The folder of the stubs installed beside herdpack (share/herdpack/stubs/<arch> under its prefix), for the
// architectures of the Windows builds: "i686", the release, or "x86_64".
std::filesystem::path InstalledStubsFolder(const std::string& architecture);

// The uninstaller's record of a product: its names, and every installed file once (as Windows compares names),
// the main program first and the uninstaller always among them.
UninstallRecord UninstallRecordOf(const ProductDescription& product);

// Reads a stub and checks that it is an unsealed, unsigned program whose record block this herdpack can write.
// Every error names the stub.
bool ReadStub(const std::filesystem::path& path, std::uint32_t kind, std::vector<std::uint8_t>* stub,
              std::string* error);

// Writes a record block into a stub read by ReadStub, and the header checksum after it.
bool WriteStubRecord(const std::filesystem::path& path, std::span<const std::uint8_t> block,
                     std::vector<std::uint8_t>* stub, std::string* error);
