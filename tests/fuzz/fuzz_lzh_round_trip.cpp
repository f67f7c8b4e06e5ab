// Encode, then decode with the input's length: exactly the input must come back, at both levels.
//   input: any bytes
#include "payload/lzh_decoder.h"
#include "payload/lzh_encoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const std::vector<std::uint8_t>* gStream;
std::size_t gRead;
std::vector<std::uint8_t> gOutput;

void Read(std::uint8_t* buffer, std::uint16_t, std::uint16_t& actual) {
    actual = 0;
    if (gRead < gStream->size()) {
        buffer[0] = (*gStream)[gRead++];
        actual = 1;
    }
}

void Write(const std::uint8_t* buffer, std::uint16_t, std::uint16_t& actual) {
    gOutput.push_back(buffer[0]);
    actual = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (LzhLevel level : {LzhLevel::Fast, LzhLevel::Best}) {
        const std::vector<std::uint8_t> stream = LzhEncode({data, size}, level);
        gStream = &stream;
        gRead = 0;
        gOutput.clear();
        const std::int32_t goOn = 1;
        LzhDecode(static_cast<std::int32_t>(size), Read, Write, goOn);
        if (gOutput.size() != size || (size > 0 && std::memcmp(gOutput.data(), data, size) != 0)) std::abort();
        if (gRead < stream.size()) std::abort(); // every byte of the stream is needed
    }
    return 0;
}
