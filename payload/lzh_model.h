#pragma once
// The LZHUF stream format, defined once for the decoder and the encoder: window and copy constants, the code
// tables of copy distances, and the adaptive Huffman tree of literals and copy lengths.
//
//   stream  = symbol* (bits MSB first, the last byte filled with zero bits; no header, no end marker)
//   symbol  = tree code of s:  s < 256 literal byte s;  s >= 256 copy of s - 253 bytes, then distance
//   distance d (0..4095): prefix code of the upper six bits (3 to 8 bits), then the lower six bits verbatim;
//            the copy starts at (RingPos - d - 1) mod 4096
#include <array>
#include <cstdint>

namespace lzh {

constexpr int WindowSize = 4096;
constexpr int WindowMask = WindowSize - 1;
constexpr int LongestCopy = 60;
constexpr int ShortestCopy = 3;
constexpr int SymbolCount = 256 + LongestCopy - ShortestCopy + 1; // 314
constexpr int NodeCount = 2 * SymbolCount - 1;                     // 627
constexpr int Root = NodeCount - 1;                                // 626
constexpr int LeafBase = NodeCount; // Child of a leaf and the index of a symbol's entry in Parent
constexpr std::uint16_t RebuildWeight = 0x8000;
constexpr int InitialFill = WindowSize - LongestCopy; // 4036 spaces, and the first RingPos

constexpr int CopySymbol(int length) { return length + 253; }
constexpr int CopyLength(int symbol) { return symbol - 253; }

struct DistanceCodeTables {
    std::array<std::uint8_t, 256> Upper{};      // DistanceUpper, indexed by the first byte of a coded distance
    std::array<std::uint8_t, 256> CodeLength{}; // DistanceCodeLength: bits of the prefix that byte starts with
    std::array<std::uint8_t, 64> PrefixBits{};  // for the encoder: the prefix of each upper six bits ...
    std::array<std::uint8_t, 64> PrefixLength{}; // ... and its length
};

// Rows of (first byte, number of bytes per value, prefix length); each row continues the upper values.
constexpr DistanceCodeTables MakeDistanceCodeTables() {
    struct Row { int First, Run, Length; };
    constexpr Row rows[] = {{0x00, 32, 3}, {0x20, 16, 4}, {0x50, 8, 5}, {0x90, 4, 6}, {0xC0, 2, 7}, {0xF0, 1, 8}};
    constexpr int rowEnds[] = {0x20, 0x50, 0x90, 0xC0, 0xF0, 0x100};
    DistanceCodeTables t;
    int upper = 0;
    for (int r = 0; r < 6; ++r) {
        for (int b = rows[r].First; b < rowEnds[r]; b += rows[r].Run, ++upper) {
            for (int k = 0; k < rows[r].Run; ++k) {
                t.Upper[b + k] = static_cast<std::uint8_t>(upper);
                t.CodeLength[b + k] = static_cast<std::uint8_t>(rows[r].Length);
            }
            t.PrefixBits[upper] = static_cast<std::uint8_t>(b >> (8 - rows[r].Length));
            t.PrefixLength[upper] = static_cast<std::uint8_t>(rows[r].Length);
        }
    }
    return t;
}

inline constexpr DistanceCodeTables DistanceCodes = MakeDistanceCodeTables();
static_assert(DistanceCodes.Upper[0xFF] == 63 && DistanceCodes.Upper[0x30] == 2 && DistanceCodes.Upper[0x57] == 4);

// Bits that a copy distance costs: its prefix and the six lower bits.
constexpr int DistanceBits(int distance) { return DistanceCodes.PrefixLength[distance >> 6] + 6; }

// The adaptive tree over caller-owned tables: Freq[628] (the last one a 0xFFFF sentinel), Child[627] and
// Parent[941] (627 node parents, then the leaf node of each symbol). Nodes stay sorted by weight; the two
// children of a node are always an even index and the odd one after it.
struct Tree {
    std::uint16_t* Freq;
    std::int16_t* Child;
    std::int16_t* Parent;

    void Init() const;
    void Rebuild() const;

    // Counts symbol s; rebuilds first when the root has reached the rebuild weight.
    void Update(int s) const {
        if (Freq[Root] == RebuildWeight) Rebuild();
        int c = Parent[LeafBase + s];
        do {
            const unsigned k = ++Freq[c];
            if (k > Freq[c + 1]) {
                int l = c + 1;
                while (k > Freq[l + 1]) ++l; // the sentinel stops this below the root
                Freq[c] = Freq[l];
                Freq[l] = static_cast<std::uint16_t>(k);
                const int i = Child[c];
                Parent[i] = static_cast<std::int16_t>(l);
                if (i < LeafBase) Parent[i + 1] = static_cast<std::int16_t>(l);
                const int j = Child[l];
                Child[l] = static_cast<std::int16_t>(i);
                Parent[j] = static_cast<std::int16_t>(c);
                if (j < LeafBase) Parent[j + 1] = static_cast<std::int16_t>(c);
                Child[c] = static_cast<std::int16_t>(j);
                c = l;
            }
            c = Parent[c];
        } while (c != 0);
    }
};

// A tree with its own tables, for the encoder and for tests.
struct OwnedTree {
    std::array<std::uint16_t, NodeCount + 1> Freq{};
    std::array<std::int16_t, NodeCount> Child{};
    std::array<std::int16_t, NodeCount + SymbolCount> Parent{};

    Tree View() { return Tree{Freq.data(), Child.data(), Parent.data()}; }
};

} // namespace lzh
