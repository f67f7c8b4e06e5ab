#include "payload/lzh_symbol_coder.h"

namespace lzh {

SymbolCoder::SymbolCoder() : Tree_(Tables_.View()) { Tree_.Init(); }

void SymbolCoder::PutSymbol(int s) {
    // The code is the path from the root; walking up from the leaf yields it backwards. Sibling pairs sit at
    // an even index and the odd one after it, so the low bit of a node says which child it is. A path can be
    // longer than one word (the tree is not depth-limited), hence the stack of full words.
    std::uint64_t words[NodeCount / 64 + 1];
    int fullWords = 0;
    std::uint64_t code = 0;
    unsigned length = 0;
    int depth = 0;
    for (int k = Tree_.Parent[LeafBase + s]; k != Root; k = Tree_.Parent[k]) {
        code |= static_cast<std::uint64_t>(k & 1) << length;
        ++depth;
        if (++length == 64) {
            words[fullWords++] = code;
            code = 0;
            length = 0;
        }
    }
    if (depth > LongestCode_) LongestCode_ = depth;
    if (length > 32) PutBits(static_cast<std::uint32_t>(code >> 32), length - 32);
    PutBits(static_cast<std::uint32_t>(code), length > 32 ? 32 : length);
    while (fullWords > 0) {
        const std::uint64_t word = words[--fullWords];
        PutBits(static_cast<std::uint32_t>(word >> 32), 32);
        PutBits(static_cast<std::uint32_t>(word), 32);
    }
    Tree_.Update(s);
}

void SymbolCoder::PutCopy(int length, int distance) {
    PutSymbol(CopySymbol(length));
    const int upper = distance >> 6;
    PutBits((static_cast<std::uint32_t>(DistanceCodes.PrefixBits[upper]) << 6) | static_cast<std::uint32_t>(distance & 63),
            DistanceCodes.PrefixLength[upper] + 6u);
}

std::vector<std::uint8_t> SymbolCoder::Finish() {
    if (PendingBits_ > 0) Out_.push_back(static_cast<std::uint8_t>(Pending_ << (8 - PendingBits_)));
    PendingBits_ = 0;
    return std::move(Out_);
}

void SymbolCoder::CodeLengths(std::array<std::uint16_t, SymbolCount>& lengths) const {
    // A parent always weighs more than its children, so it sits at a higher index: one downward pass.
    std::uint16_t depth[NodeCount];
    depth[Root] = 0;
    for (int n = Root - 1; n >= 0; --n) depth[n] = static_cast<std::uint16_t>(depth[Tree_.Parent[n]] + 1);
    for (int s = 0; s < SymbolCount; ++s) lengths[s] = depth[Tree_.Parent[LeafBase + s]];
}

} // namespace lzh
