#pragma once
// The LZH stream over memory, for herdpack: the installer's decoding loop over buffers, with the checks that
// tell a whole stream from a cut or padded one.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct DecodedStream {
    std::vector<std::uint8_t> Bytes; // exactly the requested length
    std::uint64_t BytesRequested = 0; // archive bytes the decoder asked for, past the end included
};

bool DecodeStream(std::span<const std::uint8_t> archive, std::int32_t decodedSize, DecodedStream* decoded,
                  std::string* error);

// Whether a decode consumed the archive as a stream of ours does: its last byte holds the last bit used,
// and the decoder reads at most two bytes ahead. Tells a missing or cut volume, and trailing bytes, apart.
bool CheckArchiveConsumed(std::uint64_t archiveSize, std::uint64_t bytesRequested, std::string* error);
