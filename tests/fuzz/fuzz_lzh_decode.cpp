// The decoder on any bytes: it must end, stay in bounds and produce at least the length asked for and at most
// 59 bytes more, or, once its flag drops, finish only the symbol under way. Its calls and output must be
// those of the plain rules (LzhReferenceDecode), and herdpack's decoder over buffers must produce the same bytes
// and ask for as many stream bytes.
//   input: length (2 bytes, little-endian), the read on which the flag drops (1 byte, 0 = never), stream
#include "payload/lzh_buffer_decoder.h"
#include "payload/lzh_decoder.h"
#include "tests/unit/lzh_test_streams.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

const std::uint8_t* gStream;
std::size_t gStreamSize;
std::size_t gReads;
std::size_t gDropAt;
std::int64_t gWritten;
std::int64_t gWrittenAtDrop;
std::uint64_t gDigest; // of the calls in order and the bytes written
std::vector<std::uint8_t> gOutput;

void Read(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if (count != 1) std::abort();
    ++gReads;
    gDigest = gDigest * 1099511628211u + 'R';
    if (gReads == gDropAt) {
        DecodeGoesOn = 0;
        gWrittenAtDrop = gWritten;
    }
    actual = 0;
    if (gReads <= gStreamSize) {
        buffer[0] = gStream[gReads - 1];
        actual = 1;
    }
}

void Write(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if (count != 1) std::abort();
    ++gWritten;
    gDigest = gDigest * 1099511628211u + 256u + buffer[0];
    gOutput.push_back(buffer[0]);
    actual = 1;
}

std::uint64_t Run(void (*decode)(std::int32_t, LzhReadProc, LzhWriteProc, const std::int32_t&), std::int32_t length) {
    gReads = 0;
    gWritten = 0;
    gWrittenAtDrop = -1;
    gDigest = 14695981039346656037u;
    gOutput.clear();
    DecodeGoesOn = 1;
    decode(length, Read, Write, DecodeGoesOn);
    return gDigest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::int32_t length = data[0] | data[1] << 8;
    gDropAt = data[2];
    gStream = data + 3;
    gStreamSize = size - 3;
    const std::uint64_t plain = Run(LzhReferenceDecode, length);
    const std::uint64_t ours = Run(LzhDecode, length);
    if (ours != plain) std::abort();
    if (gWrittenAtDrop >= 0) {
        if (gWritten > gWrittenAtDrop + 60) std::abort(); // one symbol at most after the drop
    } else if (gWritten < length || gWritten > length + 59) {
        std::abort();
    } else {
        const LzhBufferDecode buffer = LzhDecodeBuffer(std::span(gStream, gStreamSize), length);
        gOutput.resize(static_cast<std::size_t>(length));
        if (buffer.Payload != gOutput || buffer.BytesRequested != gReads) std::abort();
    }
    return 0;
}
