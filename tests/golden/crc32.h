#pragma once
// CRC-32 (the zlib polynomial) of the golden streams' decoded bytes: the generator writes it, the test checks it.
#include <cstdint>
#include <vector>

inline std::uint32_t GoldenCrc32(const std::vector<std::uint8_t>& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
