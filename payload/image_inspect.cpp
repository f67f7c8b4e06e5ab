// The parts of the layout readers that only herdpack and the tests use, apart from the installer's: the setup
// program links none of this file.
#include "payload/image_layout.h"

#include <algorithm>

bool SpanSource::ReadAt(std::uint32_t offset, std::span<std::uint8_t> bytes) {
    if (offset > Bytes_.size() || bytes.size() > Bytes_.size() - offset) return false;
    std::copy_n(Bytes_.begin() + static_cast<std::ptrdiff_t>(offset), bytes.size(), bytes.begin());
    return true;
}

bool InspectImage(ByteSource& file, ImageInfo* info, std::string* error) {
    if (ReadImageInfo(file, info)) return true;
    *info = ImageInfo{};
    *error = "the setup program is truncated or its PE headers are corrupt";
    return false;
}

