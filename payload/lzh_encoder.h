#pragma once
// Our LZHUF encoder: its streams decode with LzhDecode to exactly the input, given the input's length.
#include <cstdint>
#include <span>
#include <vector>

// Fast: lazy matching with a short search. Best: a parse that minimises the bits under the tree's code
// lengths, with a deeper search.
enum class LzhLevel { Fast, Best };

std::vector<std::uint8_t> LzhEncode(std::span<const std::uint8_t> input, LzhLevel level = LzhLevel::Best);
