#pragma once
// A baseline in the manner of the classic 1988 LZHUF program, for comparison only: greedy longest match from
// a binary search tree (the first one found among equally long ones), and a decoder written as that program
// wrote it, over stdio or over procedures shaped like the setup program's adapters.
#include "payload/lzh_decoder.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

std::vector<std::uint8_t> ClassicEncode(std::span<const std::uint8_t> input);

void ClassicDecodeStdio(std::int32_t length, std::FILE* in, std::FILE* out);
void ClassicDecodeProcs(std::int32_t length, LzhReadProc read, LzhWriteProc write);
