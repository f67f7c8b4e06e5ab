#include "payload/lzh_buffer_decoder.h"

#include "payload/lzh_decode_loop.h"

#include <algorithm>
#include <array>

namespace {

using namespace lzh;

constexpr std::uint64_t ProgressStep = 1 << 16;

// One compare per byte on the way: Mark is the end of the archive or the next progress report, whichever
// comes first, and only there does the slow path run.
struct BufferSource {
    const std::uint8_t* Data;
    std::uint64_t Size;
    std::uint64_t Pos = 0;  // bytes requested so far
    std::uint64_t Mark = 0; // Pos below Mark: a plain byte of the archive
    const std::function<void(std::uint64_t)>* Progress;

    std::uint8_t operator()() {
        if (Pos < Mark) return Data[Pos++];
        return Slow();
    }

    [[gnu::noinline]] std::uint8_t Slow() {
        if (Pos >= Size) {
            ++Pos;
            return 0;
        }
        if (*Progress && Pos > 0) (*Progress)(Pos);
        Mark = std::min(Size, Pos + ProgressStep);
        return Data[Pos++];
    }
};

struct BufferSink {
    std::uint8_t* Out;
    void operator()(const std::uint8_t* byte) { *Out++ = *byte; }
};

} // namespace

LzhBufferDecode LzhDecodeBuffer(std::span<const std::uint8_t> archive, std::int32_t DecodedLength,
                                const std::function<void(std::uint64_t)>& progress) {
    LzhBufferDecode result;
    const std::size_t length = DecodedLength > 0 ? static_cast<std::size_t>(DecodedLength) : 0;
    // A final copy may run 59 bytes past the length; the payload is cut back to it afterwards.
    result.Payload.resize(length + LongestCopy);
    std::array<std::uint8_t, WindowSize> ring;
    OwnedTree tree;
    const BufferSource source = DecodeLoop(DecodedLength, ring.data(), tree.View(),
                                           BufferSource{archive.data(), archive.size(), 0, 0, &progress},
                                           BufferSink{result.Payload.data()}, NeverStop{});
    result.Payload.resize(length);
    result.BytesRequested = source.Pos;
    return result;
}
