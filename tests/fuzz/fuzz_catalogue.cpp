// The catalogue trailer and the setup program's headers on any bytes, as herdpack reads an untrusted
// SETUP.EXE: parsing must stay inside the input, a parsed trailer must serialise back to the same
// catalogue, and the layout check must hold for what the parser accepts.
#include "packer/setup_image.h"
#include "payload/catalogue_format.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    std::string error;

    ImageInfo image;
    if (InspectImage(file, &image, &error) && image.Kind == ImageKind::Pe && image.ImageEnd > size) std::abort();
    if (LocateTrailerEnd(file).End > size) std::abort();
    Trailer sealed;
    if (ReadSetupTrailer(file, &sealed, &error) && sealed.Start > size) std::abort();

    Trailer trailer;
    if (!ParseTrailer(file, &trailer, &error)) return 0;
    if (trailer.Start + TrailerSize(trailer.Catalogue.size()) != size) std::abort();
    CheckCatalogueLayout(trailer.Catalogue, trailer.DecodedSize, &error);

    // Names come back as at most 19 bytes; the writer refuses only negative numbers.
    std::vector<std::uint8_t> written;
    bool negative = trailer.DecodedSize < 0;
    for (const CatalogueEntry& entry : trailer.Catalogue) {
        if (entry.Name.size() > kMaxNameLength) std::abort();
        negative = negative || entry.Offset < 0 || entry.Size < 0;
    }
    if (SerialiseTrailer(trailer.Catalogue, trailer.DecodedSize, &written, &error) == negative) std::abort();
    if (negative) return 0;
    Trailer again;
    if (!ParseTrailer(written, &again, &error) || again.DecodedSize != trailer.DecodedSize ||
        again.Catalogue.size() != trailer.Catalogue.size())
        std::abort();
    for (std::size_t i = 0; i < again.Catalogue.size(); ++i) {
        const CatalogueEntry& a = again.Catalogue[i];
        const CatalogueEntry& b = trailer.Catalogue[i];
        if (a.Name != b.Name || a.Offset != b.Offset || a.Size != b.Size) std::abort();
    }
    return 0;
}
