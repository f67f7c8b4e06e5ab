#include "payload/lzh_encoder.h"

// Not built yet.
std::vector<std::uint8_t> LzhEncode(std::span<const std::uint8_t>, LzhLevel) { return {}; }
