#include "payload/lzh_decoder.h"

#include "payload/lzh_model.h"
#include "setup/continue_flag.h"

#include <cstdlib>
#include <cstring>

void* (*LzhAllocateTable)(std::size_t size) = std::malloc;
void (*LzhFreeTable)(void* table) = std::free;

namespace {

using namespace lzh;

constexpr const char* NoMemoryText = "LZH : Cannot get memory for dictionary tables";

// RingBuffer, Freq, Parent and Child, obtained in that order and returned in the reverse order however the
// decode ends. A failed allocation returns the tables already obtained before it raises.
class Tables {
public:
    Tables() {
        for (std::size_t i = 0; i < Count; ++i) {
            Block_[i] = LzhAllocateTable(Sizes[i]);
            if (Block_[i] == nullptr) {
                Release();
                throw ElzhException(NoMemoryText);
            }
            ++Obtained_;
        }
    }
    ~Tables() { Release(); }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    std::uint8_t* Ring() const { return static_cast<std::uint8_t*>(Block_[0]); }
    Tree Model() const {
        return Tree{static_cast<std::uint16_t*>(Block_[1]), static_cast<std::int16_t*>(Block_[3]),
                    static_cast<std::int16_t*>(Block_[2])};
    }

private:
    static constexpr std::size_t Count = 4;
    static constexpr std::size_t Sizes[Count] = {WindowSize, (NodeCount + 1) * sizeof(std::uint16_t),
                                                 (NodeCount + SymbolCount) * sizeof(std::int16_t),
                                                 NodeCount * sizeof(std::int16_t)};
    // std::free cannot report an invalid block, so returning the tables never fails here.
    void Release() {
        while (Obtained_ > 0) LzhFreeTable(Block_[--Obtained_]);
    }
    void* Block_[Count] = {};
    std::size_t Obtained_ = 0;
};

// The bit buffer lives in this object, one per decode, so that nothing carries over between decodes.
class BitReader {
public:
    explicit BitReader(LzhReadProc read) : Read_(read) {}

    unsigned NextBit() {
        Refill();
        const unsigned bit = Buffer_ >> 15;
        Buffer_ = (Buffer_ << 1) & 0xFFFF;
        --Count_;
        return bit;
    }

    unsigned NextByte() {
        Refill();
        const unsigned byte = Buffer_ >> 8;
        Buffer_ = (Buffer_ << 8) & 0xFFFF;
        Count_ -= 8;
        return byte;
    }

private:
    // One byte per call and only when 8 or fewer bits are left, so the source is never read more than two
    // bytes ahead of the last bit used. A delivery of anything but one byte counts as the byte 0.
    void Refill() {
        while (Count_ <= 8) {
            std::uint8_t byte = 0;
            std::uint16_t actual = 0;
            Read_(&byte, 1, actual);
            if (actual != 1) byte = 0;
            Buffer_ |= static_cast<unsigned>(byte) << (8 - Count_);
            Count_ += 8;
        }
    }

    LzhReadProc Read_;
    unsigned Buffer_ = 0;
    unsigned Count_ = 0;
};

int DecodeSymbol(const Tree& tree, BitReader& bits) {
    int n = tree.Child[Root];
    while (n < LeafBase) n = tree.Child[n + static_cast<int>(bits.NextBit())];
    tree.Update(n - LeafBase);
    return n - LeafBase;
}

} // namespace

void LzhDecode(std::int32_t DecodedLength, LzhReadProc ReadProc, LzhWriteProc WriteProc) {
    const Tables tables;
    std::uint8_t* const ring = tables.Ring();
    const Tree tree = tables.Model();
    tree.Init();
    std::memset(ring, ' ', InitialFill);
    std::memset(ring + InitialFill, 0, WindowSize - InitialFill); // never read by a well-formed stream
    unsigned ringPos = InitialFill;
    BitReader bits(ReadProc);

    const auto put = [&](std::uint8_t byte) {
        std::uint16_t actual = 0; // ignored: a refusing sink does not stop the decode
        WriteProc(&byte, 1, actual);
        ring[ringPos] = byte;
        ringPos = (ringPos + 1) & WindowMask;
    };

    // 64 bits, so that a final copy behind a length near the 32-bit limit cannot wrap the count.
    std::int64_t produced = 0;
    while (produced < DecodedLength && ContinueFlag != 0) {
        const int s = DecodeSymbol(tree, bits);
        if (s < 256) {
            put(static_cast<std::uint8_t>(s));
            ++produced;
            continue;
        }
        const unsigned b = bits.NextByte();
        unsigned v = b;
        for (int m = DistanceCodes.CodeLength[b] - 2; m > 0; --m) v = (v << 1) + bits.NextBit();
        const unsigned distance = (static_cast<unsigned>(DistanceCodes.Upper[b]) << 6) | (v & 63);
        const unsigned source = ringPos - distance - 1;
        const int length = CopyLength(s);
        // Each source byte is read after the bytes before it are stored, so an overlapping copy repeats them.
        for (int k = 0; k < length; ++k) put(ring[(source + static_cast<unsigned>(k)) & WindowMask]);
        produced += length;
    }
}
