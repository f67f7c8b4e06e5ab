/*
 * Checks and fills the prebuilt setup and uninstaller stubs. ReadStub loads a stub and requires a
 * PE image with nothing stored behind it. StubBlock then finds the record section and parses its
 * block against the expected kind and field list, turning each parse fault into its own message.
 * WriteStubRecord later copies a new block over the start of that same section and refreshes the
 * image checksum, so it relies on a stub that ReadStub accepted.
 */
#include "packer/stubs.h"

#include "packer/file_io.h"
#include "packer/setup_image.h"
#include "packer/setup_record.h"
#include "packer/tool_process.h"
#include "runtime/path.h"

#include <algorithm>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

// Formats a field list as eight upper-case hex digits, so 0x1F becomes "0x0000001F"; 16 bytes hold
// those 10 characters and the terminator.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

const char* KindName(std::uint32_t kind) {
    // The phrase carries its article so it reads inside sentences such as "the stub holds an
    // uninstaller's record"; any kind other than the two known ones reads as "an unknown".
    return kind == kSetupRecordKind ? "a setup program's" : kind == kUninstallRecordKind ? "an uninstaller's" : "an unknown";
}

std::uint32_t FieldListOf(std::uint32_t kind) {
    return kind == kSetupRecordKind ? SetupRecordFieldList() : UninstallFieldList();
}

// Only the setup kind is decoded as a setup record; every other kind is tried as an uninstall
// record.
bool ContentDecodes(std::uint32_t kind, std::span<const std::uint8_t> content) {
    if (kind == kSetupRecordKind) {
        SetupRecord record;
        return DecodeSetupRecord(content, &record);
    }
    UninstallRecord record;
    return DecodeUninstallRecord(content, &record);
}

// The stub's record block, checked as herdpack will write it.
bool StubBlock(std::span<const std::uint8_t> stub, std::uint32_t kind, SectionPlace* place, std::string* error) {
    // FindSection's own message is spliced in after "it has", so it must read as a phrase naming
    // what is missing.
    if (!FindSection(stub, kRecordSectionName, place, error)) {
        *error = "not a stub: it has " + *error + " to hold a record (a program built without one, or by another tool)";
        return false;
    }
    // The block is the section's raw data as stored in the file.
    const auto block = stub.subspan(place->FileOffset, place->FileSize);
    RecordBlockHeader header;
    std::span<const std::uint8_t> content;
    switch (ParseRecordBlock(block, kind, FieldListOf(kind), &header, &content)) {
    case RecordBlockFault::None:
        // A header, length and checksum that all pass can still wrap content that does not decode,
        // so both checks are needed.
        if (ContentDecodes(kind, content)) return true;
        *error = "the stub's record is damaged: its content does not read as " + std::string(KindName(kind)) + " record";
        return false;
    case RecordBlockFault::TooShort:
    case RecordBlockFault::NoMagic:
        *error = "the stub's record block is damaged: it does not start with the record header";
        return false;
    // The message reports the version read from the stub's header beside the one this herdpack
    // writes.
    case RecordBlockFault::Version:
        *error = "the stub's record block has layout version " + std::to_string(header.Version) +
                 ", this herdpack writes version " + std::to_string(kRecordBlockVersion) +
                 ": use the stubs installed with this herdpack";
        return false;
    case RecordBlockFault::Kind:
        *error = std::string("the stub holds ") + KindName(header.Kind) + " record, not " + KindName(kind);
        return false;
    case RecordBlockFault::FieldList:
        *error = "the stub's record has another field list (" + Hex(header.FieldList) + ") than this herdpack's (" +
                 Hex(FieldListOf(kind)) + "): use the stubs built with this herdpack";
        return false;
    // These three faults fall through to the shared size-or-checksum message after the switch.
    case RecordBlockFault::Capacity:
    case RecordBlockFault::Length:
    case RecordBlockFault::Checksum:
        break;
    }
    *error = "the stub's record block is damaged (its size or checksum does not match its content)";
    return false;
}

} // namespace

fs::path InstalledStubsFolder(const std::string& architecture) {
    const fs::path bin = OwnProgramPath().parent_path();
    // Installed under a prefix (bin/herdpack, share/herdpack/stubs), or unpacked with the stubs beside it.
    const fs::path underPrefix = bin.parent_path() / "share" / "herdpack" / "stubs" / architecture;
    // The prefix layout wins when both exist: with herdpack at /usr/bin/herdpack and "i686",
    // /usr/share/herdpack/stubs/i686 is tried first, then /usr/bin/stubs/i686. That fallback is
    // returned without checking that it exists.
    if (fs::exists(underPrefix)) return underPrefix;
    return bin / "stubs" / architecture;
}

UninstallRecord UninstallRecordOf(const ProductDescription& product) {
    UninstallRecord record;
    record.ProductName = product.Config.ProductName;
    record.MainProgramFile = product.Main.Name;
    record.JoinedArchiveFile = product.Config.JoinedArchiveFile;
    // Names are compared upper-cased, so "Main.exe" and "MAIN.EXE" count once and the first
    // spelling is kept.
    std::vector<std::string> seen;
    const auto add = [&](FilePlace place, const std::string& name) {
        const std::string key = UpperAscii(name);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) return;
        seen.push_back(key);
        record.Files.push_back({place, name});
    };
    // Added first so the main program heads the list even when product.Files repeats it; the
    // uninstaller comes last and is skipped if a product file already has its name.
    add(FilePlace::Destination, product.Main.Name);
    for (const ProductFile& file : product.Files) add(file.Place, file.Name);
    add(FilePlace::Destination, kUninstallerStubName);
    return record;
}

bool ReadStub(const fs::path& path, std::uint32_t kind, std::vector<std::uint8_t>* stub, std::string* error) {
    const auto fail = [&] {
        *error = path.string() + ": " + *error;
        return false;
    };
    if (!ReadWholeFile(path, stub, error)) return false;
    ImageInfo image;
    if (!InspectImage(*stub, &image, error)) return fail();
    if (image.Kind != ImageKind::Pe) {
        *error = "not a stub: not a Windows program (no PE headers)";
        return fail();
    }
    // A certificate offset means a signature is present, and bytes past ImageEnd mean data was
    // appended; writing the record into either would invalidate it.
    if (image.CertificateOffset != 0 || image.ImageEnd != stub->size()) {
        *error = "not a stub: it carries " + std::to_string(stub->size() - image.ImageEnd) +
                 " bytes behind its program image (sealed or signed already)";
        return fail();
    }
    SectionPlace place;
    // The place found here is discarded; WriteStubRecord looks the section up again.
    if (!StubBlock(*stub, kind, &place, error)) return fail();
    return true;
}

bool WriteStubRecord(const fs::path& path, std::span<const std::uint8_t> block, std::vector<std::uint8_t>* stub,
                     std::string* error) {
    SectionPlace place;
    // A block shorter than the section leaves the bytes behind it as the stub had them.
    if (!FindSection(*stub, kRecordSectionName, &place, error) || block.size() > place.FileSize) {
        *error = path.string() + ": the stub's record section cannot take a block of " + std::to_string(block.size()) +
                 " bytes";
        return false;
    }
    std::copy(block.begin(), block.end(), stub->begin() + place.FileOffset);
    // Changing any image byte invalidates the PE header checksum, so it is recomputed after the
    // copy.
    return RefreshImageChecksum(stub, error);
}
