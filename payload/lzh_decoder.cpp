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
//
// The source is read one byte per call, only as far as needed to hold 8 bits beyond those used, so it is never
// read more than two bytes ahead of the last bit used. Those reads are made when a symbol (or a distance) has
// been read, plus any that its own bits need on the way: the same reads in the same order as a check before
// every bit would make, all of them before the symbol's first write, without that check on every bit.
class BitReader {
public:
    explicit BitReader(LzhReadProc read) : Read_(read) {}

    unsigned NextBit() {
        if (Count_ == 0) ReadByte();
        const unsigned bit = Buffer_ >> 31;
        Buffer_ <<= 1;
        --Count_;
        return bit;
    }

    unsigned NextByte() {
        while (Count_ < 8) ReadByte();
        const unsigned byte = Buffer_ >> 24;
        Buffer_ <<= 8;
        Count_ -= 8;
        return byte;
    }

    // Ends a symbol or a distance: holds 8 bits beyond the last one used.
    void TopUp() {
        while (Count_ < 8) ReadByte();
    }

private:
    // A delivery of anything but one byte counts as the byte 0.
    void ReadByte() {
        std::uint8_t byte = 0;
        std::uint16_t actual = 0;
        Read_(&byte, 1, actual);
        if (actual != 1) byte = 0;
        Buffer_ |= static_cast<std::uint32_t>(byte) << (24 - Count_);
        Count_ += 8;
    }

    LzhReadProc Read_;
    std::uint32_t Buffer_ = 0; // the bits not yet used, from the top down
    unsigned Count_ = 0;
};

int DecodeSymbol(const Tree& tree, BitReader& bits) {
    int n = tree.Child[Root];
    while (n < LeafBase) n = tree.Child[n + static_cast<int>(bits.NextBit())];
    bits.TopUp();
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
        bits.TopUp();
        const unsigned distance = (static_cast<unsigned>(DistanceCodes.Upper[b]) << 6) | (v & 63);
        const unsigned source = ringPos - distance - 1;
        const int length = CopyLength(s);
        // Each source byte is read after the bytes before it are stored, so an overlapping copy repeats them.
        for (int k = 0; k < length; ++k) put(ring[(source + static_cast<unsigned>(k)) & WindowMask]);
        produced += length;
    }
}
