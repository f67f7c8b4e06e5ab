// Writes the decoder's golden LZHUF streams: make_lzh_golden <folder> writes each stream there, with the
// manifest "streams.txt" (name, decoded length, CRC-32 of the decoded bytes per line).
//
// Everything here is written out afresh from the algorithm (tree, rebuild, exchanges, distance codes, bit
// order) and includes nothing of the project but the checksum: a fault in the shared tree model or tables
// cannot then hide in both the stream and its check. The streams are synthetic symbol sequences rather than compressed
// files, so that they reach every copy length and every distance prefix, and shift their favourite
// symbols from phase to phase so that exchanges and rebuilds reorder the tree again and again.
#include "payload/crc32.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWindow = 4096;
constexpr int kFill = 4036; // spaces at the start; the first write position
constexpr int kSymbols = 314;
constexpr int kNodes = 627;
constexpr int kRoot = 626;
constexpr unsigned kRebuildAt = 0x8000;

// The adaptive Huffman tree as the classic program kept it: weights sorted ascending, the root last.
struct HuffmanTree {
    unsigned freq[kNodes + 1];
    int son[kNodes];     // first child of an internal node; kNodes + symbol for a leaf
    int prnt[kNodes + kSymbols]; // parent of each node, then the leaf of each symbol

    HuffmanTree() {
        for (int i = 0; i < kSymbols; ++i) {
            freq[i] = 1;
            son[i] = i + kNodes;
            prnt[i + kNodes] = i;
        }
        for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
            freq[j] = freq[i] + freq[i + 1];
            son[j] = i;
            prnt[i] = prnt[i + 1] = j;
        }
        freq[kNodes] = 0xFFFF;
        prnt[kRoot] = 0;
    }

    void Reconstruct() {
        int j = 0;
        for (int i = 0; i < kNodes; ++i) {
            if (son[i] >= kNodes) {
                freq[j] = (freq[i] + 1) / 2;
                son[j] = son[i];
                ++j;
            }
        }
        for (int i = 0, node = kSymbols; node < kNodes; i += 2, ++node) {
            const unsigned f = freq[i] + freq[i + 1];
            int k = node - 1;
            while (f < freq[k]) --k; // after every node of equal weight
            ++k;
            for (int m = node; m > k; --m) {
                freq[m] = freq[m - 1];
                son[m] = son[m - 1];
            }
            freq[k] = f;
            son[k] = i;
        }
        for (int i = 0; i < kNodes; ++i) {
            const int k = son[i];
            prnt[k] = i;
            if (k < kNodes) prnt[k + 1] = i;
        }
    }

    void Count(int symbol) {
        if (freq[kRoot] == kRebuildAt) Reconstruct();
        int c = prnt[symbol + kNodes];
        do {
            const unsigned k = ++freq[c];
            if (k > freq[c + 1]) {
                int l = c + 1;
                while (k > freq[l]) ++l;
                --l;
                freq[c] = freq[l];
                freq[l] = k;
                const int i = son[c];
                prnt[i] = l;
                if (i < kNodes) prnt[i + 1] = l;
                const int j = son[l];
                son[l] = i;
                prnt[j] = c;
                if (j < kNodes) prnt[j + 1] = c;
                son[c] = j;
                c = l;
            }
        } while ((c = prnt[c]) != 0);
    }

    // The path from the root down to the symbol's leaf, as (bits, count) with the first bit highest.
    std::vector<int> Code(int symbol) const {
        std::vector<int> up;
        for (int n = prnt[symbol + kNodes]; n != kRoot; n = prnt[n]) up.push_back(n - son[prnt[n]]);
        return {up.rbegin(), up.rend()};
    }
};

class BitWriter {
public:
    void Put(unsigned value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            acc_ = static_cast<unsigned>((acc_ << 1) | ((value >> b) & 1));
            if (++count_ == 8) {
                bytes.push_back(static_cast<std::uint8_t>(acc_));
                acc_ = 0;
                count_ = 0;
            }
        }
    }
    void Finish() {
        if (count_ > 0) Put(0, 8 - count_); // the last byte filled with zero bits
    }
    std::vector<std::uint8_t> bytes;

private:
    unsigned acc_ = 0;
    int count_ = 0;
};

// The distance prefix of each upper six bits, from the table's rows: values 0, 1-3, 4-11, 12-23, 24-47 and
// 48-63 take 3, 4, 5, 6, 7 and 8 bits, and each value's prefix is the top bits of the first byte it owns.
void DistancePrefix(int upper, unsigned& code, int& bits) {
    static const int firstUpper[] = {0, 1, 4, 12, 24, 48, 64};
    static const int firstByte[] = {0x00, 0x20, 0x50, 0x90, 0xC0, 0xF0};
    for (int row = 0; row < 6; ++row) {
        if (upper < firstUpper[row + 1]) {
            bits = 3 + row;
            const int run = 256 >> bits; // bytes per value in this row
            code = static_cast<unsigned>(firstByte[row] + (upper - firstUpper[row]) * run) >> (8 - bits);
            return;
        }
    }
}

struct Random {
    std::uint64_t state;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

struct Recipe {
    const char* Name;
    std::uint64_t Seed;
    int Symbols;      // how many symbols to code
    int CopyPercent;  // share of copies among the symbols
    int PhaseLength;  // symbols between changes of the favourite literals
    int FavouritePercent; // share of the favourites among the literals; the rest is any byte
};

struct Stream {
    std::vector<std::uint8_t> Coded;
    std::vector<std::uint8_t> Decoded;
};

Stream Make(const Recipe& recipe) {
    HuffmanTree tree;
    BitWriter out;
    Random random{recipe.Seed};
    std::vector<std::uint8_t> ring(kWindow, 0);
    for (int i = 0; i < kFill; ++i) ring[static_cast<std::size_t>(i)] = ' ';
    int ringPos = kFill;
    Stream stream;
    const auto emit = [&](std::uint8_t byte) {
        stream.Decoded.push_back(byte);
        ring[static_cast<std::size_t>(ringPos)] = byte;
        ringPos = (ringPos + 1) % kWindow;
    };
    const auto codeSymbol = [&](int symbol) {
        for (int bit : tree.Code(symbol)) out.Put(static_cast<unsigned>(bit), 1);
        tree.Count(symbol);
    };
    int favouriteBase = 'a';
    for (int n = 0; n < recipe.Symbols; ++n) {
        if (n % recipe.PhaseLength == 0) favouriteBase = random.Below(256 - 16);
        const int produced = static_cast<int>(stream.Decoded.size());
        // The first symbol copies out of the initial fill of spaces; later copies only out of written bytes.
        const bool copy = n == 0 || (produced > 0 && random.Below(100) < recipe.CopyPercent);
        if (!copy) {
            const int pick = random.Below(100);
            const int literal = pick < recipe.FavouritePercent ? favouriteBase + random.Below(4) * random.Below(5) : random.Below(256);
            codeSymbol(literal);
            emit(static_cast<std::uint8_t>(literal));
            continue;
        }
        const int length = random.Below(8) == 0 ? 3 + random.Below(58) : 3 + random.Below(4) * random.Below(3);
        const int distance = n == 0 ? 100 : random.Below(produced < kWindow ? produced : kWindow);
        codeSymbol(length + 253);
        unsigned prefix = 0;
        int prefixBits = 0;
        DistancePrefix(distance >> 6, prefix, prefixBits);
        out.Put(prefix, prefixBits);
        out.Put(static_cast<unsigned>(distance & 63), 6);
        const int from = (ringPos - distance - 1 + kWindow) % kWindow;
        for (int k = 0; k < length; ++k) emit(ring[static_cast<std::size_t>((from + k) % kWindow)]);
    }
    out.Finish();
    stream.Coded = std::move(out.bytes);
    return stream;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_lzh_golden <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // More than 32,454 symbols reach the first rebuild; each later one follows some 16,300 symbols on.
    const Recipe recipes[] = {
        {"rebuilds.lzh", 0x9E3779B97F4A7C15ull, 70000, 15, 7000, 90},
    };
    std::string manifest;
    for (const Recipe& recipe : recipes) {
        const Stream stream = Make(recipe);
        const std::string path = folder + "/" + recipe.Name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(stream.Coded.data(), 1, stream.Coded.size(), file) != stream.Coded.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "make_lzh_golden: cannot write %s\n", path.c_str());
            return 1;
        }
        char line[128];
        std::snprintf(line, sizeof line, "%s %zu %08x\n", recipe.Name, stream.Decoded.size(),
                      static_cast<unsigned>(Crc32(stream.Decoded)));
        manifest += line;
    }
    const std::string manifestPath = folder + "/streams.txt";
    FILE* file = std::fopen(manifestPath.c_str(), "wb");
    if (file == nullptr || std::fputs(manifest.c_str(), file) < 0 || std::fclose(file) != 0) {
        std::fprintf(stderr, "make_lzh_golden: cannot write %s\n", manifestPath.c_str());
        return 1;
    }
    std::fputs(manifest.c_str(), stdout);
    return 0;
}
