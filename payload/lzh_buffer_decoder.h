#pragma once
// The LZHUF decoder over memory, for host tools: the decoding loop of LzhDecode, with the stream read from
// a buffer and the payload written into one, without a procedure call per byte.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct LzhBufferDecode {
    std::vector<std::uint8_t> Payload; // exactly the requested length
    std::uint64_t BytesRequested = 0;  // stream bytes the decoder asked for, past the end included
};

// Decodes DecodedLength bytes (none when it is 0 or below) of archive; bytes past its end read as 0, as
// LzhDecode reads them. Runs to the end: no flag stops it. progress, when given, hears how many archive bytes
// have been read, every 64 KiB or so.
LzhBufferDecode LzhDecodeBuffer(std::span<const std::uint8_t> archive, std::int32_t DecodedLength,
                                const std::function<void(std::uint64_t read)>& progress = {});
