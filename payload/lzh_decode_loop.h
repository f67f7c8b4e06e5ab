#pragma once
// The LZHUF decoding loop, written once over a byte source, a byte sink and a stop: the installer's decoder runs
// it over its read and write procedures and its caller's flag, herdpack's over memory without a stop. Only the
// decoders include this header.
//
//   Source: std::uint8_t operator()()      the next stream byte; 0 when there is none
//   Sink:   void operator()(const std::uint8_t* byte)   takes one decoded byte, which stays put until then
//   Stop:   bool operator()() const        true when the decode is to end before its next symbol
#include "payload/lzh_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lzh {

// The stop of a decode that runs to its length.
struct NeverStop {
    bool operator()() const { return false; }
};

// The bit buffer lives in this object, one per decode, so that nothing carries over between decodes.
//
// The source is read one byte per call, only as far as needed to hold 8 bits beyond those used, so it is never
// read more than two bytes ahead of the last bit used. Those reads are made when a symbol (or a distance) has
// been read, plus any that its own bits need on the way: the same reads in the same order as a check before
// every bit would make, all of them before the symbol's first write, without that check on every bit.
template <class Source> class BitReader {
public:
    explicit BitReader(Source source) : Source_(source) {}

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

    const Source& Bytes() const { return Source_; }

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
    void ReadByte() {
        Buffer_ |= static_cast<std::uint32_t>(Source_()) << (24 - Count_);
        Count_ += 8;
    }

    Source Source_;
    std::uint32_t Buffer_ = 0; // the bits not yet used, from the top down
    unsigned Count_ = 0;
};

// Decodes DecodedLength bytes (a final copy may pass it by up to 59) with the window ring (WindowSize bytes)
// and the tree over caller-owned tables, or stops before the next symbol once stop says so. Returns the source as
// the decode left it. Source, sink and stop are taken by value, so that their state can live in registers.
template <class Source, class Sink, class Stop>
Source DecodeLoop(std::int32_t DecodedLength, std::uint8_t* ring, const Tree& tree, Source source, Sink sink,
                  Stop stop) {
    tree.Init();
    std::memset(ring, ' ', InitialFill);
    std::memset(ring + InitialFill, 0, WindowSize - InitialFill); // never read by a well-formed stream
    unsigned ringPos = InitialFill;
    BitReader<Source> bits(source);
    constexpr unsigned Window = WindowSize;
    std::int16_t path[NodeCount]; // deeper than any leaf can lie

    // 64 bits, so that a final copy behind a length near the 32-bit limit cannot wrap the count.
    std::int64_t produced = 0;
    while (produced < DecodedLength && !stop()) {
        bits.TopUp(); // reads only before the first symbol: every symbol ends topped up
        const int depth = bits.WalkToLeaf(tree.Child, path);
        const int s = tree.Child[path[depth]] - LeafBase;
        bits.TopUp();
        tree.UpdateAlong(s, path, depth);
        if (s < 256) {
            // The byte goes into the window first, and the sink gets it from there.
            ring[ringPos] = static_cast<std::uint8_t>(s);
            sink(ring + ringPos);
            ringPos = (ringPos + 1) & WindowMask;
            ++produced;
            continue;
        }
        unsigned length = 0;
        const unsigned code = bits.NextDistanceCode(length);
        bits.TopUp();
        const unsigned distance = (static_cast<unsigned>(DistanceCodes.Upper[code >> (length - 8)]) << 6) | (code & 63);
        unsigned from = (ringPos - distance - 1) & WindowMask;
        unsigned left = static_cast<unsigned>(CopyLength(s));
        produced += left;
        // In runs that wrap neither end of the window. Each source byte is read after the bytes before it are
        // stored, so an overlapping copy repeats them.
        while (left > 0) {
            const unsigned run = std::min({left, Window - from, Window - ringPos});
            const std::uint8_t* in = ring + from;
            std::uint8_t* to = ring + ringPos;
            for (std::uint8_t* const end = to + run; to != end; ++to, ++in) {
                *to = *in;
                sink(to);
            }
            left -= run;
            from = (from + run) & WindowMask;
            ringPos = (ringPos + run) & WindowMask;
        }
    }
    return bits.Bytes();
}

} // namespace lzh
