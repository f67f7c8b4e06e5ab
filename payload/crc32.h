#pragma once
// CRC-32 as zip and PNG use it (reflected polynomial 0xEDB88320, initial and final value 0xFFFFFFFF), shared by
// herdpack, which records the volumes' checksums, and the installer, which checks them while it copies.
#include <cstdint>
#include <span>

// Continues a checksum over more bytes: start with 0, feed the data in any number of pieces.
std::uint32_t Crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes) { return Crc32Update(0, bytes); }
