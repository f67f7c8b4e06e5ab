#pragma once
// Our LZHUF encoder: its streams decode with LzhDecode to exactly the input, given the input's length.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Fast: lazy matching with a short search. Best: a parse that minimises the bits under the tree's current
// code lengths and counts, over every match in the window (a binary tree search).
enum class LzhLevel { Fast, Best };

// The largest input: its length must fit the decoder's 32-bit count.
constexpr std::size_t MaxEncodedInput = 0x7FFFFFFF - 4096 - 64;

// Throws std::length_error for an input longer than MaxEncodedInput.
std::vector<std::uint8_t> LzhEncode(std::span<const std::uint8_t> input, LzhLevel level = LzhLevel::Best);
