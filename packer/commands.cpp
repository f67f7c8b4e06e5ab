/*
 * Carries out the herdpack commands on product descriptions, setup programs and volume files. The
 * packing path joins the main program and each file into one payload, compresses it with LZH and
 * decodes the result again to prove it matches. It then splits the archive into volumes and
 * derives the catalogue trailer and the setup record, which RunPack, RunBuild and RunConfig turn
 * into files. The reading path in ReadDiskSet, used by extract and verify, runs the other way:
 * trailer from the setup program, volumes joined, stream decoded and checked. Each writer queues
 * its files in an OutputBatch and commits once at the end.
 */
#include "packer/commands.h"

#include "packer/file_io.h"
#include "packer/lzh_stream.h"
#include "packer/progress.h"
#include "packer/resource_section.h"
#include "packer/setup_fields.h"
#include "packer/setup_image.h"
#include "packer/setup_record.h"
#include "packer/stubs.h"
#include "packer/volumes.h"
#include "payload/catalogue_format.h"
#include "payload/lzh_encoder.h"
#include "payload/payload_check.h"
#include "payload/record_block.h"
#include "runtime/path.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Passes ok through. On failure it puts the path in front of the message unless the message
// already starts with it (rfind at position 0 is a prefix test), so nested calls never repeat it.
// Example: path "out/SETUP.EXE" and error "no trailer" become "out/SETUP.EXE: no trailer".
bool Prefixed(const fs::path& path, bool ok, std::string* error) {
    if (!ok && error->rfind(path.string(), 0) != 0) *error = path.string() + ": " + *error;
    return ok;
}

// Catalogue offsets index into Payload; the main program has no entry and fills Payload from 0 up
// to the first entry's offset.
struct PayloadPlan {
    Bytes Payload;
    PayloadCatalogue Catalogue;
};

// The decoded payload as the installer expects it: the main program, then every file back to back.
bool AssemblePayload(const ProductDescription& product, PayloadPlan* plan, std::string* error) {
    // Source checks run before any file is read.
    if (!CheckSources(product, error)) return false;
    PayloadPlan assembled;
    // The main program's bytes come first, so the first catalogue offset equals its size.
    if (!ReadWholeFile(product.Main.Source, &assembled.Payload, error)) return false;
    for (const ProductFile& file : product.Files) {
        Bytes bytes;
        if (!ReadWholeFile(file.Source, &bytes, error)) return false;
        // Checked before appending, so both int32 casts below stay in range. Example:
        // 2,147,000,000 bytes so far plus a 1,000,000-byte file makes 2,148,000,000, above
        // INT32_MAX (2,147,483,647), and fails.
        if (assembled.Payload.size() + bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
            *error = "the product's files add up to more than 2 GiB, beyond the catalogue's 32-bit offsets";
            return false;
        }
        // The entry's offset is the payload size before this file is appended.
        assembled.Catalogue.push_back({file.Name, static_cast<std::int32_t>(assembled.Payload.size()),
                                       static_cast<std::int32_t>(bytes.size())});
        assembled.Payload.insert(assembled.Payload.end(), bytes.begin(), bytes.end());
    }
    *plan = std::move(assembled);
    return true;
}

// Builds one make rule: the target, then the description, the main program's source, every file's
// source and the extra inputs. Each input goes on a continuation line, as an absolute path.
std::string DepFileText(const fs::path& target, const ProductDescription& product, const std::vector<fs::path>& more) {
    const auto escape = [](const fs::path& path) {
        std::string text;
        for (const char c : fs::absolute(path).string()) {
            if (c == ' ' || c == '#' || c == '\\') text += '\\';
            if (c == '$') text += '$';
            text += c;
        }
        return text;
    };
    std::string text = escape(target) + ": " + escape(product.Origin);
    text += " \\\n  " + escape(product.Main.Source);
    for (const ProductFile& file : product.Files) text += " \\\n  " + escape(file.Source);
    for (const fs::path& path : more) text += " \\\n  " + escape(path);
    return text + "\n";
}

// Explicit --volumes folders win; otherwise the setup program's own folder is used, or "." when
// the path has no folder.
std::vector<fs::path> VolumeFolders(const DiskSetOptions& disks) {
    if (!disks.VolumeFolders.empty()) return disks.VolumeFolders;
    fs::path folder = disks.Setup.parent_path();
    if (folder.empty()) folder = ".";
    // The disk1 test uses the absolute, normalised folder name, case-insensitively. Example:
    // out/disk1/SETUP.EXE gives out/disk1, out/disk2 and out/disk3.
    std::vector<fs::path> folders{folder};
    // A laid-out disk set keeps each further volume on its own disk folder beside disk1/.
    if (UpperAscii(fs::absolute(folder).lexically_normal().filename().string()) == "DISK1")
        for (const char* disk : {"disk2", "disk3"}) folders.push_back(folder.parent_path() / disk);
    return folders;
}

// The three figures that CheckDiskFit needs, all from the description.
DiskLayout LayoutOf(const ProductDescription& product) {
    return {product.DiskCapacity, product.ClusterSize, product.SetupReserve};
}

using Disks = std::vector<std::vector<DiskFile>>;

// Disk 1 holds the setup program and the first volume; each further disk holds its volume.
Disks DiskContents(const DiskSetOptions& disks, std::uint64_t setupSize, const std::vector<std::uint64_t>& volumeSizes) {
    Disks contents{{{disks.Setup.filename().string(), setupSize}}};
    // Example: volume sizes {1400000, 1400000, 300000} give disk 1 the setup program and volume 1,
    // disk 2 volume 2, and disk 3 volume 3. With no volumes there is one disk holding only the
    // setup program.
    for (std::size_t i = 0; i < volumeSizes.size(); ++i) {
        if (i > 0) contents.emplace_back();
        // Volume numbers start at 1, so VolumeName gets i + 1.
        contents.back().push_back({VolumeName(disks.FirstVolume, static_cast<int>(i) + 1), volumeSizes[i]});
    }
    return contents;
}

// The report goes to out only when every disk fits; on failure the reason is in *error and the
// report is dropped.
bool CheckFit(const ProductDescription& product, const Disks& contents, std::ostream& out, std::string* error) {
    std::vector<std::string> report;
    if (!CheckDiskFit(LayoutOf(product), contents, &report, error)) return false;
    for (const std::string& line : report) out << line << '\n';
    return true;
}

struct DiskSet {
    // The trailer read from the setup program: catalogue, decoded size and the offset Start where
    // it begins.
    Trailer Catalogue;
    DecodedStream Decoded;
    // Bytes of the joined volumes, before decoding.
    std::size_t ArchiveSize = 0;
    // How many volumes JoinVolumes found.
    int Volumes = 0;
    Disks Contents; // SETUP.EXE and the volumes, disk by disk
    bool Checked = false; // the setup program carries the check data of its catalogue
};

// A setup program that the user starts from the first of several disks must not be paged in from that disk later.
bool CheckRunFromSwap(const fs::path& setup, std::span<const std::uint8_t> program, std::size_t disks,
                      std::string* error) {
    // A single disk never has to leave the drive, so the flags matter only from two disks up.
    if (disks <= 1) return true;
    bool set = false;
    // ReadRunFromSwap's own errors come back prefixed with the setup path.
    if (!Prefixed(setup, ReadRunFromSwap(program, &set, error), error)) return false;
    if (set) return true;
    *error = setup.string() + ": the setup program of a " + std::to_string(disks) +
             "-disk set lacks the run-from-swap flags, so Windows would read its code from disk 1 after disk 2 is "
             "in the drive (herdpack swaprun sets them)";
    return false;
}

// Reads the trailer, joins the volumes and decodes them, checking every step that a corrupt or incomplete
// disk set could break.
// installerVolumes: how many volumes the installer reads, when the description fixes it (0: all there are).
bool ReadDiskSet(const DiskSetOptions& disks, int installerVolumes, DiskSet* set, std::string* error) {
    Bytes setup;
    if (!ReadWholeFile(disks.Setup, &setup, error)) return false;
    if (!Prefixed(disks.Setup, ReadSetupTrailer(setup, &set->Catalogue, error), error)) return false;
    // Offsets and sizes are checked against the decoded size here, before anything slices the
    // decoded payload by them.
    if (!Prefixed(disks.Setup, CheckCatalogueLayout(set->Catalogue.Catalogue, set->Catalogue.DecodedSize, error),
                  error))
        return false;
    Bytes archive;
    std::vector<std::uint64_t> volumeSizes;
    // 0 means no fixed count, so JoinVolumes may read up to kMaxVolumes.
    if (!JoinVolumes(VolumeFolders(disks), disks.FirstVolume, installerVolumes ? installerVolumes : kMaxVolumes,
                     &archive, &set->Volumes, error, &volumeSizes))
        return false;
    // Example: the description makes the installer read 3 volumes but only 2 were found, so the
    // message names the missing third volume.
    if (set->Volumes < installerVolumes) {
        *error = "VolumeCount is " + std::to_string(installerVolumes) + ", but the volume " +
                 VolumeName(disks.FirstVolume, set->Volumes + 1) + " that the installer asks for is not in the disk set";
        return false;
    }
    set->Contents = DiskContents(disks, setup.size(), volumeSizes);
    // Uses the disk count just derived from the volumes found.
    if (!CheckRunFromSwap(disks.Setup, setup, set->Contents.size(), error)) return false;
    // Only the bytes before the trailer's Start are the program itself, so the check data is
    // looked for there.
    set->Checked = CarriesCheckData(std::span(setup).first(set->Catalogue.Start), set->Catalogue.Catalogue,
                                    set->Catalogue.DecodedSize);
    set->ArchiveSize = archive.size();
    if (!DecodeStream(archive, set->Catalogue.DecodedSize, &set->Decoded, error)) return false;
    // The last check weighs the bytes the decoder requested against the joined archive's size.
    return CheckArchiveConsumed(archive.size(), set->Decoded.BytesRequested, error);
}

// A VolumeCount that the description sets must be the pack's: fewer volumes decode to corrupt files, more
// ask for a disk that does not exist.
bool CheckVolumeCount(const ProductDescription& product, int volumes, std::string* error) {
    // InstallerVolumeCount turns the configured value into the number of volumes the installer
    // reads; a description without VolumeCount always passes.
    const int read = InstallerVolumeCount(product.Config.VolumeCount);
    if (!product.VolumeCountGiven || read == volumes) return true;
    *error = product.Origin.string() + ": VolumeCount = " + std::to_string(product.Config.VolumeCount) +
             " makes the installer read " + std::to_string(read) + (read == 1 ? " volume" : " volumes") +
             ", but the product packs into " +
             std::to_string(volumes) + ": leave VolumeCount out or set it to " + std::to_string(volumes);
    return false;
}

// verify and fit find the volumes under the names that the description gives them.
DiskSetOptions NamedBy(const ProductDescription& product, DiskSetOptions disks) {
    // The check commands have no --first-volume option; the name comes from the description.
    disks.FirstVolume = product.Config.FirstVolumeFile;
    return disks;
}

// No bounds check here. The found catalogue was checked against the decoded size in ReadDiskSet,
// and the product's own catalogue is built to fit its payload in AssemblePayload.
std::span<const std::uint8_t> Stretch(const Bytes& payload, const CatalogueEntry& entry) {
    return std::span<const std::uint8_t>(payload).subspan(static_cast<std::size_t>(entry.Offset),
                                                           static_cast<std::size_t>(entry.Size));
}

} // namespace

// Everything that pack and build share, in memory only: payload, archive, volumes, trailer and the
// setup record with its check data. Nothing is written, and *packed is assigned only after every
// step has passed.
bool PackProduct(const ProductDescription& product, PackedProduct* packed, std::string* error) {
    PayloadPlan plan;
    if (!AssemblePayload(product, &plan, error)) return false;
    Bytes archive;
    {
        // The encoder reports no progress of its own: the bar says what runs.
        ProgressBar progress("compressing", plan.Payload.size());
        // The bar lives for the encoder call only and ends when the block closes.
        archive = LzhEncode(plan.Payload, product.Level);
    }
    // Never ship a disk set that does not decode to the product.
    DecodedStream check;
    // Decodes exactly the payload's length back from the fresh archive.
    if (!DecodeStream(archive, static_cast<std::int32_t>(plan.Payload.size()), &check, error)) return false;
    if (check.Bytes != plan.Payload || !CheckArchiveConsumed(archive.size(), check.BytesRequested, error)) {
        *error = "internal error: the compressed archive does not decode to the product's files";
        return false;
    }
    // The archive size later goes into an int32 record field, so larger archives are refused.
    if (archive.size() > static_cast<std::size_t>(INT32_MAX)) {
        *error = "the compressed archive is larger than 2 GiB";
        return false;
    }

    PackedProduct result;
    // Cut by the description's disk layout into at most kMaxVolumes pieces.
    if (!SplitIntoVolumes(archive, LayoutOf(product), kMaxVolumes, &result.Volumes, error)) return false;
    const int volumeCount = static_cast<int>(result.Volumes.size());
    // Compared with the real count before any record field is filled in.
    if (!CheckVolumeCount(product, volumeCount, error)) return false;
    if (!SerialiseTrailer(plan.Catalogue, static_cast<std::int32_t>(plan.Payload.size()), &result.Trailer, error))
        return false;
    result.Record.Config = product.Config;
    // The check data is measured over the volumes as split, with the same catalogue and decoded
    // size that the trailer carries.
    if (!MeasurePayloadCheck(result.Volumes, plan.Catalogue, static_cast<std::int32_t>(plan.Payload.size()),
                             &result.Record.Check, error))
        return false;
    // A VolumeCount given in the description has already matched in CheckVolumeCount, so only an
    // absent one is filled from the count.
    if (!product.VolumeCountGiven) result.Record.Config.VolumeCount = volumeCount;
    // A description's ExpectedArchiveSize wins over the measured size.
    result.Record.ExpectedArchiveSize = product.ExpectedArchiveSize.value_or(static_cast<std::int32_t>(archive.size()));
    // Each later volume's name is compared case-insensitively with the first volume's; a clash
    // would put two volumes in one file.
    for (int index = 2; index <= volumeCount; ++index)
        if (UpperAscii(VolumeName(product.Config.FirstVolumeFile, index)) == UpperAscii(product.Config.FirstVolumeFile)) {
            *error = "FirstVolumeFile \"" + product.Config.FirstVolumeFile + "\" is also the name of volume " +
                     std::to_string(index);
            return false;
        }
    // The main program counts as one file beside the catalogued ones.
    result.Files = plan.Catalogue.size() + 1;
    result.PayloadSize = plan.Payload.size();
    result.ArchiveSize = archive.size();
    *packed = std::move(result);
    return true;
}

// Example: 11 catalogued files, 3000000 payload bytes, a 1500000-byte archive and 2 volumes read
// "packed 12 files, 3000000 bytes, into 1500000 bytes on 2 volumes".
std::string PackSummary(const PackedProduct& packed) {
    const std::size_t volumes = packed.Volumes.size();
    return "packed " + std::to_string(packed.Files) + " files, " + std::to_string(packed.PayloadSize) + " bytes, into " +
           std::to_string(packed.ArchiveSize) + " bytes on " + std::to_string(volumes) +
           (volumes == 1 ? " volume" : " volumes");
}

bool RunPack(const ProductDescription& product, const fs::path& outputDir, const fs::path& depFile,
             std::ostream& out, std::string* error) {
    PackedProduct packed;
    if (!PackProduct(product, &packed, error)) return false;
    const std::string summary = PackSummary(packed);
    std::vector<std::uint8_t> block;
    // The record block is built, and can fail, before any output is queued.
    if (!Prefixed(product.Origin, EncodeSetupRecordBlock(packed.Record, &block, error), error)) return false;

    OutputBatch batch;
    const int volumeCount = static_cast<int>(packed.Volumes.size());
    std::string volumeList;
    // Every volume slot up to kMaxVolumes is visited. Slots within the count are written and
    // listed, and the rest are removed, so a repack into fewer volumes leaves no stale volume
    // files.
    for (int index = 1; index <= kMaxVolumes; ++index) {
        const std::string name = VolumeName(product.Config.FirstVolumeFile, index);
        if (index <= volumeCount) {
            batch.Add(outputDir / name, std::move(packed.Volumes[static_cast<std::size_t>(index - 1)]));
            volumeList += name + "\n";
        } else {
            batch.Remove(outputDir / name);
        }
    }
    // One volume name per line, in volume order.
    batch.Add(outputDir / kVolumeListFileName, volumeList);
    batch.Add(outputDir / kTrailerFileName, std::move(packed.Trailer));
    const fs::path configPath = outputDir / kConfigSourceFileName;
    // The record block becomes C++ source under kSetupRecordSymbol, with the description's file
    // name passed in.
    batch.Add(configPath, RecordBlockSource(block, kSetupRecordSymbol, product.Origin.filename().string()));
    // The dependency rule names the config source as its target.
    if (!depFile.empty()) batch.Add(depFile, DepFileText(configPath, product, {}));
    if (!batch.Commit(error)) return false;
    // The summary is printed only after the batch commits.
    out << summary << '\n';
    return true;
}

bool RunSeal(const fs::path& setup, const fs::path& trailer, const fs::path& output, bool unchecked,
             std::string* error) {
    Bytes program, trailerBytes, sealed;
    if (!ReadWholeFile(setup, &program, error) || !ReadWholeFile(trailer, &trailerBytes, error)) return false;
    Trailer catalogue;
    if (!Prefixed(setup, SealSetup(program, trailerBytes, &catalogue, &sealed, error), error)) return false;
    // Checked against the unsealed program: its configuration must carry check data for the
    // catalogue that SealSetup just read from the trailer.
    if (!unchecked && !CarriesCheckData(program, catalogue.Catalogue, catalogue.DecodedSize)) {
        *error = setup.string() + ": the setup program carries no check data for this catalogue (its configuration "
                 "was not written by the pack that wrote the trailer), so its installer would take any disk; "
                 "give --unchecked to seal it all the same";
        return false;
    }
    OutputBatch batch;
    // Without --output the setup program is sealed in place.
    batch.Add(output.empty() ? setup : output, std::move(sealed));
    return batch.Commit(error);
}

bool RunList(const fs::path& setup, bool porcelain, std::ostream& out, std::string* error) {
    Bytes file;
    Trailer trailer;
    if (!ReadWholeFile(setup, &file, error)) return false;
    if (!Prefixed(setup, ReadSetupTrailer(file, &trailer, error), error)) return false;
    // Porcelain output is one line holding the decoded size and entry count, then the same
    // tab-separated entry lines as the normal listing.
    if (porcelain) {
        out << trailer.DecodedSize << '\t' << trailer.Catalogue.size() << '\n';
    } else {
        out << "decoded payload: " << trailer.DecodedSize << " bytes, " << trailer.Catalogue.size()
            << " catalogued files after the main program\nname\toffset\tsize\n";
    }
    for (const CatalogueEntry& entry : trailer.Catalogue)
        out << entry.Name << '\t' << entry.Offset << '\t' << entry.Size << '\n';
    return true;
}

bool RunExtract(const DiskSetOptions& disks, const fs::path& outputDir, std::ostream& out, std::string* error) {
    DiskSet set;
    // 0: no VolumeCount from a description, so every volume found is read.
    if (!ReadDiskSet(disks, 0, &set, error)) return false;
    const Bytes& payload = set.Decoded.Bytes;
    const PayloadCatalogue& catalogue = set.Catalogue.Catalogue;
    // Names from an untrusted trailer must not lead out of the output folder.
    if (!CheckProductFileName(disks.MainProgram, false, error)) return false;
    for (const CatalogueEntry& entry : catalogue)
        if (!Prefixed(disks.Setup, CheckProductFileName(entry.Name, true, error), error)) return false;
    OutputBatch batch;
    // The main program is the stretch before the first catalogue entry.
    const auto mainSize = static_cast<std::size_t>(catalogue.front().Offset);
    batch.Add(outputDir / disks.MainProgram, Bytes(payload.begin(), payload.begin() + static_cast<long>(mainSize)));
    for (const CatalogueEntry& entry : catalogue) {
        const auto bytes = Stretch(payload, entry);
        // Later entries of the same name replace earlier ones, as they would on the disk.
        batch.Add(outputDir / entry.Name, Bytes(bytes.begin(), bytes.end()));
    }
    if (!batch.Commit(error)) return false;
    // The count includes the main program.
    out << "extracted " << catalogue.size() + 1 << " files, " << payload.size() << " bytes, from " << set.Volumes
        << (set.Volumes == 1 ? " volume\n" : " volumes\n");
    return true;
}

bool RunVerify(const DiskSetOptions& options, const ProductDescription& product, std::ostream& out,
               std::string* error) {
    PayloadPlan plan;
    // The product's payload is assembled first, so a missing source fails before the disk set is
    // read.
    if (!AssemblePayload(product, &plan, error)) return false;
    const DiskSetOptions disks = NamedBy(product, options);
    DiskSet set;
    const int installerVolumes = product.VolumeCountGiven ? InstallerVolumeCount(product.Config.VolumeCount) : 0;
    if (!ReadDiskSet(disks, installerVolumes, &set, error)) return false;

    const PayloadCatalogue& found = set.Catalogue.Catalogue;
    // Counts must match before entries are compared pairwise.
    if (found.size() != plan.Catalogue.size()) {
        *error = "the disk set holds " + std::to_string(found.size()) + " catalogued files, the product " +
                 std::to_string(plan.Catalogue.size());
        return false;
    }
    // Records which file differs and both sizes, then returns false so that callers can return its
    // result directly.
    const auto differs = [&](const std::string& name, std::span<const std::uint8_t> got, const Bytes& want) {
        *error = name + " differs from the product's file (" + std::to_string(got.size()) + " bytes on the disks, " +
                 std::to_string(want.size()) + " in the product)";
        return false;
    };
    const Bytes& payload = set.Decoded.Bytes;
    const auto mainSize = static_cast<std::size_t>(found.front().Offset);
    const Bytes mainWanted(plan.Payload.begin(), plan.Payload.begin() + plan.Catalogue.front().Offset);
    // std::equal over two full ranges compares lengths too, so a main program of another size also
    // differs.
    if (!std::equal(payload.begin(), payload.begin() + static_cast<long>(mainSize), mainWanted.begin(),
                    mainWanted.end()))
        return differs(product.Main.Name, std::span(payload).first(mainSize), mainWanted);
    // Entries are compared position by position, so the same files in another order fail on the
    // name.
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (found[i].Name != plan.Catalogue[i].Name) {
            *error = "catalogue entry " + std::to_string(i + 1) + " is \"" + found[i].Name + "\", the product's is \"" +
                     plan.Catalogue[i].Name + "\"";
            return false;
        }
        const auto got = Stretch(payload, found[i]);
        const auto wanted = Stretch(plan.Payload, plan.Catalogue[i]);
        if (!std::equal(got.begin(), got.end(), wanted.begin(), wanted.end()))
            return differs(found[i].Name, got, Bytes(wanted.begin(), wanted.end()));
    }
    // The fit report is collected apart, so that it prints after the verified line and only if
    // everything passed.
    std::ostringstream fit;
    if (!CheckFit(product, set.Contents, fit, error)) return false;
    out << "verified: " << found.size() + 1 << " files, " << payload.size() << " bytes, from " << set.ArchiveSize
        << " archive bytes on " << set.Volumes << (set.Volumes == 1 ? " volume\n" : " volumes\n") << fit.str();
    // Missing check data is reported, not treated as a failure.
    if (!set.Checked)
        out << "unchecked: the setup program carries no check data for its catalogue; its installer takes any disk\n";
    return true;
}

bool RunFit(const DiskSetOptions& options, const ProductDescription& product, std::ostream& out, std::string* error) {
    // Only sizes count here: the volumes are joined but not decoded, and the trailer is not read.
    const DiskSetOptions disks = NamedBy(product, options);
    Bytes setup;
    if (!ReadWholeFile(disks.Setup, &setup, error)) return false;
    Bytes archive;
    int count = 0;
    std::vector<std::uint64_t> volumeSizes;
    if (!JoinVolumes(VolumeFolders(disks), disks.FirstVolume, kMaxVolumes, &archive, &count, error, &volumeSizes))
        return false;
    const Disks contents = DiskContents(disks, setup.size(), volumeSizes);
    // Run-from-swap first, then the per-disk fit report.
    return CheckRunFromSwap(disks.Setup, setup, contents.size(), error) && CheckFit(product, contents, out, error);
}

void ListFiles(const ProductDescription& product, std::ostream& out) {
    // The main program is always dest; other files say help or dest by their place.
    out << "dest\t" << product.Main.Name << '\n';
    for (const ProductFile& file : product.Files)
        out << (file.Place == FilePlace::Help ? "help\t" : "dest\t") << file.Name << '\n';
}

bool RunConfig(const ProductDescription& product, const fs::path& output, bool uninstaller, std::string* error) {
    std::vector<std::uint8_t> block;
    if (uninstaller) {
        // The uninstaller record holds the product's file list. BuildRecordBlock fails when that
        // list exceeds the capacity, and the message gives the usable bytes: capacity minus the
        // block header.
        if (!BuildRecordBlock(kUninstallRecordKind, UninstallFieldList(), kUninstallRecordCapacity,
                              EncodeUninstallRecord(UninstallRecordOf(product)), &block)) {
            *error = product.Origin.string() + ": the product's file list does not fit the uninstaller's record (" +
                     std::to_string(kUninstallRecordCapacity - kRecordBlockHeaderSize) + " bytes)";
            return false;
        }
    } else {
        // Without a pack there is no archive to measure: the description's figures, else the installer's own.
        const std::int32_t expected = product.ExpectedArchiveSize.value_or(kUnpackedExpectedArchiveSize);
        // No volumes exist, so the record's check data is left empty.
        if (!Prefixed(product.Origin, EncodeSetupRecordBlock({product.Config, expected, {}}, &block, error), error))
            return false;
    }
    OutputBatch batch;
    // The symbol follows the record kind.
    batch.Add(output, RecordBlockSource(block, uninstaller ? kUninstallRecordSymbol : kSetupRecordSymbol,
                                        product.Origin.filename().string()));
    return batch.Commit(error);
}

bool RunLzhEncode(const fs::path& input, const fs::path& output, LzhLevel level, std::string* error) {
    Bytes bytes;
    if (!ReadWholeFile(input, &bytes, error)) return false;
    OutputBatch batch;
    {
        // As in PackProduct, the bar spans only the encode.
        ProgressBar progress("compressing", bytes.size());
        batch.Add(output, LzhEncode(bytes, level));
    }
    return batch.Commit(error);
}

bool RunLzhDecode(const fs::path& input, const fs::path& output, std::int64_t size, std::string* error) {
    // Range check before the int32 cast below; the option is 64-bit so that out-of-range values
    // reach this message.
    if (size < 0 || size > INT32_MAX) {
        *error = "--size must be from 0 to " + std::to_string(INT32_MAX);
        return false;
    }
    Bytes bytes;
    DecodedStream decoded;
    if (!ReadWholeFile(input, &bytes, error)) return false;
    if (!DecodeStream(bytes, static_cast<std::int32_t>(size), &decoded, error)) return false;
    OutputBatch batch;
    batch.Add(output, std::move(decoded.Bytes));
    return batch.Commit(error);
}

bool RunSwapRun(const fs::path& program, std::string* error) {
    Bytes bytes;
    if (!ReadWholeFile(program, &bytes, error)) return false;
    // The flags are set in memory; the file is replaced only on commit.
    if (!Prefixed(program, SetRunFromSwap(&bytes, error), error)) return false;
    OutputBatch batch;
    batch.Add(program, std::move(bytes));
    return batch.Commit(error);
}

namespace {

// The product's file that herdpack makes from the uninstaller stub: UnInstal.Exe, when nothing gives its source.
ProductFile* UninstallerToMake(ProductDescription* product) {
    // The first entry whose name matches case-insensitively decides. An empty Source gives that
    // entry; a set one means nothing is made, even if a later entry of that name has no source.
    for (ProductFile& file : product->Files)
        if (UpperAscii(file.Name) == UpperAscii(kUninstallerStubName)) return file.Source.empty() ? &file : nullptr;
    return nullptr;
}

// A program made in memory, signed through a file of its own beside where the disk set goes; the file goes again.
bool SignProgram(const SignOptions& given, const fs::path& beside, Bytes* program, std::ostream& out, std::string* error) {
    // The signer works on files, so the bytes go to a temporary file first.
    const fs::path temporary = TemporaryNameBeside(beside);
    OutputBatch batch;
    batch.Add(temporary, *program);
    if (!batch.Commit(error)) return false;
    // A copy of the options narrowed to the temporary file and signed in place: Files is replaced
    // and Output cleared.
    SignOptions sign = given;
    sign.Files = {temporary};
    sign.Output.clear();
    std::ostringstream said;
    // The signed bytes replace *program only if signing succeeded.
    const bool ok = RunSign(sign, said, error) && ReadWholeFile(temporary, program, error);
    std::error_code ignored;
    // Removed on success and failure alike; a removal error is ignored.
    fs::remove(temporary, ignored);
    // The signer's messages are passed on only when everything worked.
    if (ok) out << said.str();
    return ok;
}

// The product's logo and icon in place of the stub's, each checked first; an error names the file at fault.
bool WriteProductArt(const ProductDescription& product, const fs::path& stubPath, Bytes* setup, std::string* error) {
    // A description naming neither leaves the stub's resources as they are.
    if (product.Logo.empty() && product.Icon.empty()) return true;
    Bytes logo, icon, bitmap;
    // Both files are read and checked before the stub's resources are touched.
    if (!product.Logo.empty() &&
        !(ReadWholeFile(product.Logo, &logo, error) && Prefixed(product.Logo, LogoBitmap(logo, &bitmap, error), error)))
        return false;
    if (!product.Icon.empty() &&
        !(ReadWholeFile(product.Icon, &icon, error) && Prefixed(product.Icon, CheckIconFile(icon, error), error)))
        return false;
    std::vector<Resource> resources;
    if (!Prefixed(stubPath, ReadResources(*setup, &resources, error), error)) return false;
    if (!logo.empty() && !Prefixed(stubPath, ReplaceLogo(&resources, logo, error), error)) return false;
    if (!icon.empty() && !Prefixed(stubPath, ReplaceIcon(&resources, icon, error), error)) return false;
    // Rewriting resources changes the image, so its checksum is refreshed afterwards; errors from
    // either step are named by the stub path.
    return Prefixed(stubPath, WriteResources(setup, resources, error) && RefreshImageChecksum(setup, error), error);
}

} // namespace

// Takes the description by value: the made uninstaller's staging path goes into this copy, never
// into the caller's.
bool RunBuild(ProductDescription product, const BuildOptions& options, std::ostream& out, std::string* error) {
    // --stubs wins over the installed folder for --arch, and --setup-stub wins over both.
    const fs::path stubs = options.StubsDir.empty() ? InstalledStubsFolder(options.Architecture) : options.StubsDir;
    const fs::path setupStubPath = options.SetupStub.empty() ? stubs / kSetupStubName : options.SetupStub;
    // Signing is on when either credential form is given.
    const bool signing = !options.Sign.Pkcs12.empty() || !options.Sign.Certificate.empty();
    Bytes setup;
    if (!ReadStub(setupStubPath, kSetupRecordKind, &setup, error)) return false;

    // The uninstaller first: it rides in the payload that the setup program's record describes.
    std::vector<fs::path> stubInputs{setupStubPath};
    // What is made on the way (the uninstaller, programs to sign) waits outside the output folder.
    std::error_code ignored;
    // Cleanup removes this folder and all it holds on every return from RunBuild, success or not.
    const fs::path staging = TemporaryNameBeside(fs::temp_directory_path(ignored) / "herdpack-build");
    struct Cleanup {
        fs::path Folder;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(Folder, ignored);
        }
    } cleanup{staging};
    Bytes madeUninstaller;
    // Made only when the product lists the uninstaller without a source. Its record comes from the
    // product's file list; it is signed if signing is on, then written to staging and packed from
    // there like any other file.
    if (ProductFile* uninstaller = UninstallerToMake(&product)) {
        const fs::path stubPath = options.UninstallerStub.empty() ? stubs / kUninstallerStubName : options.UninstallerStub;
        stubInputs.push_back(stubPath);
        Bytes program, block;
        if (!ReadStub(stubPath, kUninstallRecordKind, &program, error)) return false;
        if (!BuildRecordBlock(kUninstallRecordKind, UninstallFieldList(), kUninstallRecordCapacity,
                              EncodeUninstallRecord(UninstallRecordOf(product)), &block)) {
            *error = product.Origin.string() + ": the product's file list does not fit the uninstaller's record (" +
                     std::to_string(kUninstallRecordCapacity - kRecordBlockHeaderSize) + " bytes)";
            return false;
        }
        if (!WriteStubRecord(stubPath, block, &program, error)) return false;
        // Signed before packing, so the payload carries the signed uninstaller.
        if (signing && !SignProgram(options.Sign, staging / "signed", &program, out, error)) return false;
        // A copy is kept for --keep before program is moved into the batch.
        madeUninstaller = program;
        OutputBatch made;
        made.Add(staging / kUninstallerStubName, std::move(program));
        if (!made.Commit(error)) return false;
        // PackProduct reads the file from this path.
        uninstaller->Source = staging / kUninstallerStubName;
    }

    PackedProduct packed;
    if (!PackProduct(product, &packed, error)) return false;
    Bytes block, sealed;
    // Record and art go into the stub before SealSetup adds the trailer to the program as it then
    // stands.
    if (!Prefixed(product.Origin, EncodeSetupRecordBlock(packed.Record, &block, error), error)) return false;
    if (!WriteStubRecord(setupStubPath, block, &setup, error)) return false;
    if (!WriteProductArt(product, setupStubPath, &setup, error)) return false;
    Trailer catalogue;
    if (!Prefixed(setupStubPath, SealSetup(setup, packed.Trailer, &catalogue, &sealed, error), error)) return false;
    OutputBatch batch;
    // The --keep files join the same batch, so they are written only if signing and the checks
    // below also pass.
    if (!options.KeepDir.empty()) {
        batch.Add(options.KeepDir / kTrailerFileName, packed.Trailer);
        // The unsealed setup program, with its record and art already written.
        batch.Add(options.KeepDir / kSetupStubName, std::move(setup));
        if (!madeUninstaller.empty()) batch.Add(options.KeepDir / kUninstallerStubName, std::move(madeUninstaller));
    }
    // The sealed program is signed as a whole, after sealing.
    if (signing && !SignProgram(options.Sign, staging / "signed", &sealed, out, error)) return false;

    // Disk 1 holds SETUP.EXE and the first volume, each further disk its volume; nothing is written unless all fit.
    const int volumeCount = static_cast<int>(packed.Volumes.size());
    const fs::path setupPath = options.OutputDir / "disk1" / kSetupStubName;
    std::vector<std::uint64_t> volumeSizes;
    for (const Bytes& volume : packed.Volumes) volumeSizes.push_back(volume.size());
    DiskSetOptions disks;
    disks.Setup = setupPath;
    disks.FirstVolume = product.Config.FirstVolumeFile;
    // Disk contents use the final sealed size, since the fit depends on it.
    const Disks contents = DiskContents(disks, sealed.size(), volumeSizes);
    std::ostringstream fit;
    // Reads the sealed bytes, but the error is named by the stub path because nothing has been
    // written yet.
    if (!CheckRunFromSwap(setupStubPath, sealed, contents.size(), error)) return false;
    // With --no-fit only the fit is skipped; the run-from-swap check above still runs.
    if (options.CheckFit && !CheckFit(product, contents, fit, error)) return false;

    batch.Add(setupPath, std::move(sealed));
    // As in RunPack: volume i goes into folder disk i, and slots above the count are removed.
    for (int index = 1; index <= kMaxVolumes; ++index) {
        const fs::path disk = options.OutputDir / ("disk" + std::to_string(index));
        const fs::path volume = disk / VolumeName(product.Config.FirstVolumeFile, index);
        if (index <= volumeCount) {
            batch.Add(volume, std::move(packed.Volumes[static_cast<std::size_t>(index - 1)]));
        } else {
            batch.Remove(volume);
        }
    }
    // The stubs join the dependency list, with the setup program as target.
    if (!options.DepFile.empty()) batch.Add(options.DepFile, DepFileText(setupPath, product, stubInputs));
    // Emptied disk folders are removed only after commit; fs::remove deletes a folder only when it
    // is empty, so one that still holds other files stays.
    if (!batch.Commit(error)) return false;
    // A product that shrank to fewer disks leaves no empty disk folder behind.
    for (int index = volumeCount + 1; index <= kMaxVolumes; ++index)
        fs::remove(options.OutputDir / ("disk" + std::to_string(index)), ignored);
    // The pack summary, the output folder, the disk count and the fit report collected earlier.
    out << PackSummary(packed) << "\nwrote " << options.OutputDir.string() << ": " << volumeCount
        << (volumeCount == 1 ? " disk\n" : " disks\n") << fit.str();
    return true;
}
