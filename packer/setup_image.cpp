#include "packer/setup_image.h"

#include <algorithm>

bool ReadSetupTrailer(std::span<const std::uint8_t> file, Trailer* trailer, std::string* error) {
    ImageInfo image;
    if (!InspectImage(file, &image, error)) return false;
    const TrailerEnd end = LocateTrailerEnd(file);
    if (end.Placement == TrailerPlacement::Damaged) {
        *error = std::string("the setup program is signed, but ") + DescribeTrailerFault(end.Fault);
        return false;
    }
    if (image.Kind == ImageKind::Pe && image.ImageEnd == end.End) {
        *error = "the setup program has no catalogue trailer (it is not sealed)";
        return false;
    }
    const auto content = file.first(static_cast<std::size_t>(end.End));
    Trailer parsed;
    if (!ParseTrailer(content, &parsed, error)) return false;
    if (image.Kind == ImageKind::Pe && parsed.Start != image.ImageEnd) {
        *error = "the catalogue trailer does not line up with the end of the program image (" +
                 std::to_string(content.size() - image.ImageEnd) + " bytes behind the image, the trailer claims " +
                 std::to_string(content.size() - parsed.Start) + ")";
        return false;
    }
    *trailer = std::move(parsed);
    return true;
}

bool SealSetup(std::span<const std::uint8_t> program, std::span<const std::uint8_t> trailer,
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
    if (image.ImageEnd != program.size()) {
        *error = "the setup program already carries " + std::to_string(program.size() - image.ImageEnd) +
                 " bytes behind its image (sealed before?)";
        return false;
    }
    Trailer parsed;
    if (!ParseTrailer(trailer, &parsed, error)) return false;
    if (parsed.Start != 0) {
        *error = "the trailer file holds " + std::to_string(parsed.Start) + " bytes more than its catalogue";
        return false;
    }
    std::vector<std::uint8_t> bytes(program.begin(), program.end());
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    *sealed = std::move(bytes);
    return true;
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
    return "";
}
