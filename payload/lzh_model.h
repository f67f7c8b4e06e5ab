#pragma once
// The LZHUF stream format, defined once for the decoder and the encoder: window and copy constants, the code
// tables of copy distances, and the adaptive Huffman tree of literals and copy lengths.
//
//   stream  = symbol* (bits MSB first, the last byte filled with zero bits; no header, no end marker)
//   symbol  = tree code of s:  s < 256 literal byte s;  s >= 256 copy of s - 253 bytes, then distance
//   distance d (0..4095): prefix code of the upper six bits (3 to 8 bits), then the lower six bits verbatim;
//            the copy starts at (RingPos - d - 1) mod 4096
#include <array>
#include <cstddef>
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

    // Counts symbol s; rebuilds first when the root has reached the rebuild weight. Every node on the way up
    // gains one; a node that then outweighs the one above it changes places with the last node of its weight
    // (the sentinel stops that scan below the root), so the order stays sorted.
    void Update(int s) const {
        if (Freq[Root] == RebuildWeight) Rebuild();
        std::uint16_t* const freq = Freq;
        const std::int16_t* const parent = Parent;
        std::ptrdiff_t c = parent[LeafBase + s];
        do {
            const auto k = static_cast<std::uint16_t>(freq[c] + 1); // 16 bits keep this loop short
            freq[c] = k;
            if (k > freq[c + 1]) c = Exchange(c, k);
            c = parent[c];
        } while (c != 0);
    }

    // Counts symbol s exactly as Update does, for a decoder that has just walked down to it: path[0] is the
    // root and path[depth] the symbol's leaf. Up to the first exchange the way up is this path, read without
    // waiting on one Parent entry after another; most counts make no exchange, or one low in the tree.
    void UpdateAlong(int s, const std::int16_t* path, int depth) const {
        if (Freq[Root] == RebuildWeight) {
            Update(s); // the rebuild moves the nodes
            return;
        }
        std::uint16_t* const freq = Freq;
        for (int d = depth; d >= 0; --d) {
            std::ptrdiff_t c = path[d];
            const auto k = static_cast<std::uint16_t>(freq[c] + 1);
            freq[c] = k;
            if (k > freq[c + 1]) {
                c = Parent[Exchange(c, k)];
                while (c != 0) {
                    const auto w = static_cast<std::uint16_t>(freq[c] + 1);
                    freq[c] = w;
                    if (w > freq[c + 1]) c = Exchange(c, w);
                    c = Parent[c];
                }
                return;
            }
        }
    }

private:
    // Moves node c, which now weighs k, behind the last node that weighs less than k; returns its new place.
    std::ptrdiff_t Exchange(std::ptrdiff_t c, std::uint16_t k) const {
        // The weights above c are sorted, so those below k come first: counting them four at a time, without
        // a branch on each, finds the end of a run of equal weights in fewer guesses.
        std::ptrdiff_t l = c + 1;
        for (;;) {
            if (l + 4 >= NodeCount) {
                while (k > Freq[l + 1]) ++l; // the sentinel stops this below the root
                break;
            }
            const std::ptrdiff_t below = (k > Freq[l + 1]) + (k > Freq[l + 2]) + (k > Freq[l + 3]) + (k > Freq[l + 4]);
            l += below;
            if (below < 4) break;
        }
        Freq[c] = Freq[l];
        Freq[l] = k;
        // A leaf has one Parent entry and an inner node two: the second store repeats the first for a leaf,
        // which spares a branch that no predictor gets right.
        const int i = Child[c];
        Parent[i] = static_cast<std::int16_t>(l);
        Parent[i + (i < LeafBase)] = static_cast<std::int16_t>(l);
        const int j = Child[l];
        Child[l] = static_cast<std::int16_t>(i);
        Parent[j] = static_cast<std::int16_t>(c);
        Parent[j + (j < LeafBase)] = static_cast<std::int16_t>(c);
        Child[c] = static_cast<std::int16_t>(j);
        return l;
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
