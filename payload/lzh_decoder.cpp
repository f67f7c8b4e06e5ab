#include "payload/lzh_decoder.h"

#include "payload/lzh_model.h"
#include "setup/continue_flag.h"

#include <algorithm>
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

    // Takes the 8 to 14 bits of a distance: its first byte b, then the further bits that b calls for, in one
    // piece. Reads as the bit-by-bit rule does, since its last step (TopUp) settles how many bytes are in.
    unsigned NextDistanceCode(unsigned& length) {
        while (Count_ < 8) ReadByte();
        length = 8u + DistanceCodes.CodeLength[Buffer_ >> 24] - 2u;
        if (Count_ < length) ReadByte();
        const unsigned code = Buffer_ >> (32 - length);
        Buffer_ <<= length;
        Count_ -= length;
        return code;
    }

    // Ends a symbol or a distance: holds 8 bits beyond the last one used.
    void TopUp() {
        while (Count_ < 8) ReadByte();
    }

    // Walks the tree from the root to a leaf, noting the nodes on the way in path (path[0] the root), and
    // returns the depth of the leaf. A symbol starts with 8 bits or more in hand, and its first 8 steps take
    // them without looking for a refill.
    int WalkToLeaf(const std::int16_t* child, std::int16_t* path) {
        int node = Root;
        int depth = 0;
        path[0] = Root;
        std::uint32_t bits = Buffer_;
        for (; depth < 8 && child[node] < LeafBase; bits <<= 1) {
            node = child[node] + static_cast<int>(bits >> 31);
            path[++depth] = static_cast<std::int16_t>(node);
        }
        Buffer_ = bits;
        Count_ -= static_cast<unsigned>(depth);
        while (child[node] < LeafBase) {
            node = child[node] + static_cast<int>(NextBit());
            path[++depth] = static_cast<std::int16_t>(node);
        }
        return depth;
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
    constexpr unsigned Window = WindowSize;
    std::int16_t path[NodeCount]; // deeper than any leaf can lie
    std::uint16_t actual = 0; // ignored: a refusing sink does not stop the decode

    // 64 bits, so that a final copy behind a length near the 32-bit limit cannot wrap the count.
    std::int64_t produced = 0;
    while (produced < DecodedLength && ContinueFlag != 0) {
        bits.TopUp(); // reads only before the first symbol: every symbol ends topped up
        const int depth = bits.WalkToLeaf(tree.Child, path);
        const int s = tree.Child[path[depth]] - LeafBase;
        bits.TopUp();
        tree.UpdateAlong(s, path, depth);
        if (s < 256) {
            // The byte goes into the window first, and the sink gets it from there.
            ring[ringPos] = static_cast<std::uint8_t>(s);
            WriteProc(ring + ringPos, 1, actual);
            ringPos = (ringPos + 1) & WindowMask;
            ++produced;
            continue;
        }
        unsigned length = 0;
        const unsigned code = bits.NextDistanceCode(length);
        bits.TopUp();
        const unsigned distance = (static_cast<unsigned>(DistanceCodes.Upper[code >> (length - 8)]) << 6) | (code & 63);
        unsigned source = (ringPos - distance - 1) & WindowMask;
        unsigned left = static_cast<unsigned>(CopyLength(s));
        produced += left;
        // In runs that wrap neither end of the window. Each source byte is read after the bytes before it are
        // stored, so an overlapping copy repeats them.
        while (left > 0) {
            const unsigned run = std::min({left, Window - source, Window - ringPos});
            const std::uint8_t* from = ring + source;
            std::uint8_t* to = ring + ringPos;
            for (std::uint8_t* const end = to + run; to != end; ++to, ++from) {
                *to = *from;
                WriteProc(to, 1, actual);
            }
            left -= run;
            source = (source + run) & WindowMask;
            ringPos = (ringPos + run) & WindowMask;
        }
    }
}
