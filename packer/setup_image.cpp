/*
 * Reads and edits a setup program's PE headers and the catalogue trailer appended behind its
 * image. InspectImage validates the layout first; FileHeaderOffset builds on it to find the PE
 * file header, from which the flags, the section table and the header checksum are reached at
 * fixed offsets. ReadSetupTrailer and SealSetup judge the trailer's place against the image end
 * that InspectImage reports. SetRunFromSwap edits the characteristics and then recomputes the
 * checksum, which covers every byte. CarriesCheckData searches the image for the packed check
 * record.
 */
#include "packer/setup_image.h"

#include "payload/payload_check.h"

#include <algorithm>
#include <cstddef>

namespace {

std::uint32_t U16At(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8;
}

constexpr std::uint64_t kChecksumOffset = 64; // in the optional header, for PE32 and PE32+ alike

// Where the PE file header starts, for a program that InspectImage accepts as PE: it has then checked that the
// headers, the optional header's checksum included, lie inside the file, so the reads below need no bounds.
bool FileHeaderOffset(std::span<const std::uint8_t> file, std::uint64_t* coff, std::string* error) {
    ImageInfo image;
    if (!InspectImage(file, &image, error)) return false;
    if (image.Kind != ImageKind::Pe) {
        *error = "not a Windows program (no PE headers)";
        return false;
    }
    *coff = std::uint64_t{static_cast<std::uint32_t>(ReadInt32Le(file.data() + 0x3C))} + 4;
    return true;
}

// The PE image checksum: 16-bit words summed with their carries folded in, the checksum field counted as 0,
// plus the file's length.
std::uint32_t ImageChecksum(std::span<const std::uint8_t> file, std::uint64_t checksumAt) {
    // Folding after every word keeps the sum below 0x20000, so it never overflows. For example,
    // words 0xFFFF then 0x0002 reach 0x10001, which folds to 0x0001 + 1 = 0x0002.
    std::uint64_t sum = 0;
    for (std::uint64_t at = 0; at < file.size(); at += 2) {
        if (at >= checksumAt && at < checksumAt + 4) continue;
        // In an odd-length file the last byte forms a word alone, with 0 as its high byte.
        const std::uint32_t word = file[at] | (at + 1 < file.size() ? std::uint32_t{file[at + 1]} << 8 : 0u);
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The length is added after the last fold, and the cast keeps the low 32 bits of the total.
    return static_cast<std::uint32_t>(sum + file.size());
}

} // namespace

bool ReadSetupTrailer(std::span<const std::uint8_t> file, Trailer* trailer, std::string* error) {
    ImageInfo image;
    if (!InspectImage(file, &image, error)) return false;
    const TrailerEnd end = LocateTrailerEnd(file);
    if (end.Placement == TrailerPlacement::Damaged) {
        *error = std::string("the setup program is signed, but ") + DescribeTrailerFault(end.Fault);
        return false;
    }
    // End is where the trailer would end; when it equals the image end, no byte lies between them,
    // so there is no trailer.
    if (image.Kind == ImageKind::Pe && image.ImageEnd == end.End) {
        *error = "the setup program has no catalogue trailer (it is not sealed)";
        return false;
    }
    const auto content = file.first(static_cast<std::size_t>(end.End));
    Trailer parsed;
    if (!ParseTrailer(content, &parsed, error)) return false;
    // Both distances are counted back from the end of the content. An image ending at 1000 of 1200
    // bytes, with Start at 1010, reports 200 and 190.
    if (image.Kind == ImageKind::Pe && parsed.Start != image.ImageEnd) {
        *error = "the catalogue trailer does not line up with the end of the program image (" +
                 std::to_string(content.size() - image.ImageEnd) + " bytes behind the image, the trailer claims " +
                 std::to_string(content.size() - parsed.Start) + ")";
        return false;
    }
    *trailer = std::move(parsed);
    return true;
}

bool SealSetup(std::span<const std::uint8_t> program, std::span<const std::uint8_t> trailer, Trailer* catalogue,
               std::vector<std::uint8_t>* sealed, std::string* error) {
    ImageInfo image;
    if (!InspectImage(program, &image, error)) return false;
    if (image.Kind != ImageKind::Pe) {
        *error = "the setup program is not a Windows program (no PE headers)";
        return false;
    }
    if (image.CertificateOffset != 0 && image.CertificateSize != 0) {
        *error = "the setup program is already signed: seal it first, then sign the sealed program";
        return false;
    }
    // Any byte behind the image is refused, so sealing twice cannot stack two trailers.
    if (image.ImageEnd != program.size()) {
        *error = "the setup program already carries " + std::to_string(program.size() - image.ImageEnd) +
                 " bytes behind its image (sealed before?)";
        return false;
    }
    Trailer parsed;
    if (!ParseTrailer(trailer, &parsed, error)) return false;
    // A trailer parsed alone is read from its end; a Start of 0 means its catalogue fills the
    // whole span.
    if (parsed.Start != 0) {
        *error = "the trailer file holds " + std::to_string(parsed.Start) + " bytes more than its catalogue";
        return false;
    }
    // The outputs are assigned only after every check has passed, so a failed call leaves them as
    // they were.
    std::vector<std::uint8_t> bytes(program.begin(), program.end());
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    *sealed = std::move(bytes);
    *catalogue = std::move(parsed);
    return true;
}

bool ReadRunFromSwap(std::span<const std::uint8_t> program, bool* set, std::string* error) {
    std::uint64_t coff = 0;
    if (!FileHeaderOffset(program, &coff, error)) return false;
    *set = (U16At(program, coff + 18) & kRunFromSwapFlags) == kRunFromSwapFlags;
    return true;
}

bool SetRunFromSwap(std::vector<std::uint8_t>* program, std::string* error) {
    std::uint64_t coff = 0;
    if (!FileHeaderOffset(*program, &coff, error)) return false;
    const std::uint32_t characteristics = U16At(*program, coff + 18) | kRunFromSwapFlags;
    (*program)[coff + 18] = static_cast<std::uint8_t>(characteristics);
    (*program)[coff + 19] = static_cast<std::uint8_t>(characteristics >> 8);
    // The flag write changes checksummed bytes, so the checksum is refreshed after it, never
    // before.
    return RefreshImageChecksum(program, error);
}

bool RefreshImageChecksum(std::vector<std::uint8_t>* program, std::string* error) {
    std::uint64_t coff = 0;
    if (!FileHeaderOffset(*program, &coff, error)) return false;
    // The file header is 20 bytes long, and the checksum lies 64 bytes into the optional header: a
    // file header at 0x84 puts the checksum at 0x84 + 20 + 64 = 0xD8.
    const std::uint64_t checksumAt = coff + 20 + kChecksumOffset;
    // A linker that leaves the checksum 0 says that nothing checks it; one that set it gets the new one.
    if (U16At(*program, coff + 16) >= kChecksumOffset + 4 && ReadInt32Le(program->data() + checksumAt) != 0)
        WriteInt32Le(program->data() + checksumAt, static_cast<std::int32_t>(ImageChecksum(*program, checksumAt)));
    return true;
}

bool FindSection(std::span<const std::uint8_t> program, const char* name, SectionPlace* place, std::string* error) {
    std::uint64_t coff = 0;
    if (!FileHeaderOffset(program, &coff, error)) return false;
    // InspectImage has checked that the section table and every section's raw data lie inside the file.
    const std::uint32_t sections = U16At(program, coff + 2);
    const std::uint64_t table = coff + 20 + U16At(program, coff + 16);
    for (std::uint32_t i = 0; i < sections; ++i) {
        // Section headers are 40 bytes each, so i = 2 starts 80 bytes into the table.
        const std::uint8_t* header = program.data() + table + 40u * i;
        // The ninth zero byte ends a name that fills all 8 bytes; a shorter name ends at its first
        // zero byte.
        char sectionName[9] = {};
        std::copy(header, header + 8, sectionName);
        if (std::string(sectionName) != name) continue;
        place->FileOffset = static_cast<std::uint32_t>(ReadInt32Le(header + 20));
        place->FileSize = static_cast<std::uint32_t>(ReadInt32Le(header + 16));
        return true;
    }
    *error = std::string("no ") + name + " section";
    return false;
}

bool CarriesCheckData(std::span<const std::uint8_t> image, const PayloadCatalogue& catalogue, std::int32_t decodedSize) {
    std::uint32_t crc = 0;
    if (!TrailerCrc(catalogue, decodedSize, &crc)) return false;
    // The record's last three fields, as both Windows builds lay them out (little-endian 32-bit, no padding).
    std::uint8_t tail[12];
    WriteInt32Le(tail, decodedSize);
    WriteInt32Le(tail + 4, static_cast<std::int32_t>(catalogue.size()));
    WriteInt32Le(tail + 8, static_cast<std::int32_t>(crc));
    constexpr std::size_t kVolumesBefore = offsetof(PayloadCheckRecord, DecodedSize);
    // Searching on from at + 1 finds every occurrence, overlapping ones included, so a chance
    // match earlier in the image does not hide the real record.
    for (auto at = std::search(image.begin(), image.end(), std::begin(tail), std::end(tail)); at != image.end();
         at = std::search(at + 1, image.end(), std::begin(tail), std::end(tail))) {
        const auto offset = static_cast<std::size_t>(at - image.begin());
        if (offset < kVolumesBefore) continue;
        // Stepping back by DecodedSize's offset reaches the record's start, where the volume count
        // is read. Only a count from 1 to kMaxVolumes confirms a match, so bytes that match the
        // 12-byte tail by chance are passed over.
        const std::int32_t volumes = ReadInt32Le(image.data() + offset - kVolumesBefore);
        if (volumes >= 1 && volumes <= kMaxVolumes) return true;
    }
    return false;
}

const char* DescribeTrailerFault(TrailerFault fault) {
    switch (fault) {
    case TrailerFault::None: break;
    case TrailerFault::NoRoom: return "the certificate table leaves no room for a catalogue trailer behind the program image";
    case TrailerFault::NoEnd: return "no catalogue trailer ends in the 8 bytes before the certificate table";
    case TrailerFault::CountMismatch: return "the catalogue trailer's entry count does not fill the space before the certificate table";
    case TrailerFault::PaddingNotZero: return "the bytes between the catalogue trailer and the certificate table are not padding";
    case TrailerFault::Unreadable: return "the catalogue trailer cannot be read";
    }
    // TrailerFault::None, and any value outside the listed cases, gives an empty string. Each text
    // is a literal, so the pointer stays valid.
    return "";
}
