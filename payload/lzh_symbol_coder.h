#pragma once
// The encoder's back end: writes literals and copies as an LZHUF bit stream, with the same adaptive tree that
// the decoder keeps. Codes of any length are written, including those longer than 16 bits.
#include "payload/lzh_model.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lzh {

class SymbolCoder {
public:
    SymbolCoder();

    void PutLiteral(std::uint8_t byte) { PutSymbol(byte); }
    // length 3..60, distance 0..4095: the copy starts distance + 1 bytes back.
    void PutCopy(int length, int distance);
    // Fills the last byte with zero bits and hands over the stream.
    std::vector<std::uint8_t> Finish();

    // The code length of every symbol in the tree as it stands.
    void CodeLengths(std::array<std::uint16_t, SymbolCount>& lengths) const;
    // The tree as it stands: its weights.
    const Tree& Model() const { return Tree_; }
    // The depth of the deepest code written so far.
    int LongestCode() const { return LongestCode_; }

private:
    void PutSymbol(int s);
    // count <= 32
    void PutBits(std::uint32_t bits, unsigned count) {
        Pending_ = (Pending_ << count) | bits;
        PendingBits_ += count;
        while (PendingBits_ >= 8) {
            PendingBits_ -= 8;
            Out_.push_back(static_cast<std::uint8_t>(Pending_ >> PendingBits_));
        }
    }

    OwnedTree Tables_;
    Tree Tree_;
    std::vector<std::uint8_t> Out_;
    std::uint64_t Pending_ = 0;
    unsigned PendingBits_ = 0;
    int LongestCode_ = 0;
};

} // namespace lzh
