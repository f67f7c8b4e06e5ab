#pragma once
// Our LZHUF encoder: its streams decode with LzhDecode to exactly the input.
#include <cstdint>
#include <span>
#include <vector>

enum class LzhLevel { Fast, Best };

std::vector<std::uint8_t> LzhEncode(std::span<const std::uint8_t> input, LzhLevel level = LzhLevel::Best);
