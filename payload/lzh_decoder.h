#pragma once
// LZHUF decoder: LZSS copies out of a 4096-byte window, literals and lengths coded by an adaptive Huffman
// tree. Pulls bytes through a read procedure and hands every decoded byte to a write procedure.
#include "runtime/exception.h"

#include <cstddef>
#include <cstdint>

using LzhReadProc = void (*)(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);
using LzhWriteProc = void (*)(const std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);

class ElzhException : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "ElzhException"; }
};

// Produces DecodedLength bytes (a final copy may pass it by up to 59), or stops before the next symbol once
// GoOn is 0: a flag of the caller's, which its procedures may clear. Raises ElzhException when its working tables
// cannot be obtained.
void LzhDecode(std::int32_t DecodedLength, LzhReadProc ReadProc, LzhWriteProc WriteProc, const std::int32_t& GoOn);

// Where the decoder obtains and returns its working tables (std::malloc and std::free unless a test replaces
// them); nullptr means out of memory.
extern void* (*LzhAllocateTable)(std::size_t size);
extern void (*LzhFreeTable)(void* table);
