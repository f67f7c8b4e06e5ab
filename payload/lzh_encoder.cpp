#include "payload/lzh_encoder.h"

#include "payload/lzh_model.h"
#include "payload/lzh_symbol_coder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

using namespace lzh;

struct Match {
    int Length;
    int Distance;
};

constexpr int HashBits = 15;

unsigned Hash(const std::uint8_t* p) {
    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                            static_cast<std::uint32_t>(p[2]) << 16;
    return (v * 2654435761u) >> (32 - HashBits);
}

int CommonLength(const std::uint8_t* a, const std::uint8_t* b, int maxLength) {
    int n = 0;
    while (n < maxLength) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (const std::uint64_t diff = x ^ y; diff != 0) {
            n += __builtin_ctzll(diff) >> 3;
            break;
        }
        n += 8;
    }
    return std::min(n, maxLength);
}

// The text as the decoder's window sees it: the initial fill of spaces, then the input. Positions are indices
// into that text; the input starts at InitialFill. Copies never reach back into the window's uninitialised
// tail, because every candidate lies inside the text.
class WindowText {
public:
    explicit WindowText(std::span<const std::uint8_t> input)
        : Text_(InitialFill + input.size() + Padding, 0), End_(InitialFill + static_cast<int>(input.size())) {
        std::memset(Text_.data(), ' ', InitialFill);
        if (!input.empty()) std::memcpy(Text_.data() + InitialFill, input.data(), input.size());
    }

    int End() const { return End_; }
    const std::uint8_t* Text() const { return Text_.data(); }

protected:
    // Compares read words up to LongestCopy bytes behind the end, over zero padding; lengths are clipped to
    // the input.
    static constexpr int Padding = LongestCopy + 16;

    std::vector<std::uint8_t> Text_;
    int End_;
};

// Hash chains over the window's text.
class MatchFinder : public WindowText {
public:
    MatchFinder(std::span<const std::uint8_t> input, int chainLimit) : WindowText(input), ChainLimit_(chainLimit) {
        Head_.fill(-1);
        for (int pos = 0; pos < InitialFill; ++pos) Insert(pos);
    }

    // The matches at pos whose length beats every closer one, by rising length; the last is the longest.
    // Inserts pos.
    int Find(int pos, Match* out) {
        const int maxLength = std::min(LongestCopy, End_ - pos);
        if (maxLength < ShortestCopy) {
            Insert(pos);
            return 0;
        }
        const std::uint8_t* const here = Text_.data() + pos;
        const int limit = pos - WindowSize;
        int count = 0;
        int best = ShortestCopy - 1;
        int chain = ChainLimit_;
        for (int cand = Head_[Hash(here)]; cand >= 0 && cand >= limit && chain-- > 0;
             cand = Prev_[cand & WindowMask]) {
            const std::uint8_t* const there = Text_.data() + cand;
            if (there[best] != here[best] || there[0] != here[0] || there[1] != here[1] || there[2] != here[2])
                continue;
            const int length = CommonLength(here, there, maxLength);
            if (length > best) {
                best = length;
                out[count++] = Match{length, pos - cand - 1};
                if (length == maxLength) break;
            }
        }
        Insert(pos);
        return count;
    }

    void Insert(int pos) {
        const unsigned h = Hash(Text_.data() + pos);
        Prev_[pos & WindowMask] = Head_[h];
        Head_[h] = pos;
    }

private:
    int ChainLimit_;
    std::array<int, 1 << HashBits> Head_;
    std::array<int, WindowSize> Prev_{};
};

// A binary search tree of the strings at the window's positions, per hash of their first three bytes (as
// in the classic program, but with the newest position at the root): one descent finds, for every length,
// the closest match of that length, so the shortest path sees every distance class that pays.
class TreeFinder : public WindowText {
public:
    TreeFinder(std::span<const std::uint8_t> input, int depthLimit)
        : WindowText(input), DepthLimit_(depthLimit), Children_(2 * Cycle) {
        Head_.fill(-1);
        for (int pos = 0; pos < InitialFill; ++pos) Insert(pos);
    }

    // As MatchFinder::Find.
    int Find(int pos, Match* out) {
        const std::uint8_t* const here = Text_.data() + pos;
        const int maxLength = std::min(LongestCopy, End_ - pos);
        const int oldest = std::max(pos - WindowSize, 0);
        const unsigned h = Hash(here);
        int cand = Head_[h];
        Head_[h] = pos;
        int* left = &Children_[2 * (pos & CycleMask)];
        int* right = left + 1;
        int leftLength = 0, rightLength = 0;
        int best = ShortestCopy - 1;
        int count = 0;
        for (int depth = DepthLimit_;; --depth) {
            if (cand < oldest || depth == 0) {
                *left = *right = -1;
                break;
            }
            int* const pair = &Children_[2 * (cand & CycleMask)];
            const std::uint8_t* const there = Text_.data() + cand;
            int length = std::min(leftLength, rightLength);
            length += CommonLength(here + length, there + length, LongestCopy - length);
            if (const int usable = std::min(length, maxLength); usable > best) {
                best = usable;
                out[count++] = Match{usable, pos - cand - 1};
            }
            if (length >= LongestCopy) {
                // Equal to the longest length: pos takes cand's place.
                *left = pair[0];
                *right = pair[1];
                break;
            }
            if (there[length] < here[length]) {
                *left = cand;
                left = pair + 1;
                cand = *left;
                leftLength = length;
            } else {
                *right = cand;
                right = pair;
                cand = *right;
                rightLength = length;
            }
        }
        return count;
    }

    void Insert(int pos) {
        Match unused[LongestCopy];
        Find(pos, unused);
    }

private:
    static constexpr int Cycle = 2 * WindowSize; // a node's slot stays its own while it lies inside the window
    static constexpr int CycleMask = Cycle - 1;

    int DepthLimit_;
    std::array<int, 1 << HashBits> Head_;
    std::vector<int> Children_; // per slot: the subtree of smaller strings, then that of greater ones
};

// Bits per symbol under the tree's current code lengths.
struct Prices {
    std::array<std::uint16_t, SymbolCount> Symbol;

    void Refresh(const SymbolCoder& coder) { coder.CodeLengths(Symbol); }
    unsigned Literal(std::uint8_t byte) const { return Symbol[byte]; }
    unsigned Copy(int length, int distance) const {
        return Symbol[CopySymbol(length)] + static_cast<unsigned>(DistanceBits(distance));
    }
};

// Fast: take the longest (closest among equals) match unless deferring it by one literal pays, or unless the
// bytes cost fewer bits as literals. Bit costs come from the tree's code lengths, refreshed now and then.
void ParseLazy(MatchFinder& finder, SymbolCoder& coder) {
    constexpr int RefreshEvery = 2048;
    constexpr int NiceLength = 32;
    const std::uint8_t* const text = finder.Text();
    Prices prices;
    prices.Refresh(coder);
    int untilRefresh = RefreshEvery;
    Match matches[LongestCopy];
    int pos = InitialFill;
    int count = finder.Find(pos, matches);
    while (pos < finder.End()) {
        if (--untilRefresh == 0) {
            prices.Refresh(coder);
            untilRefresh = RefreshEvery;
        }
        Match best = count > 0 ? matches[count - 1] : Match{0, 0};
        if (best.Length >= ShortestCopy) {
            unsigned literalBits = 0;
            for (int k = 0; k < best.Length; ++k) literalBits += prices.Literal(text[pos + k]);
            if (prices.Copy(best.Length, best.Distance) >= literalBits) best.Length = 0;
        }
        if (best.Length < ShortestCopy) {
            coder.PutLiteral(text[pos]);
            ++pos;
            count = finder.Find(pos, matches);
            continue;
        }
        if (best.Length < NiceLength && pos + 1 < finder.End()) {
            const int nextCount = finder.Find(pos + 1, matches);
            const Match next = nextCount > 0 ? matches[nextCount - 1] : Match{0, 0};
            // Defer to the next copy when it is longer by two or more, or when a literal and the next copy cost
            // fewer bits per byte covered than this copy.
            const std::uint64_t deferredBits = prices.Literal(text[pos]) + prices.Copy(next.Length, next.Distance);
            const std::uint64_t copyBits = prices.Copy(best.Length, best.Distance);
            const bool cheaper = next.Length >= best.Length && deferredBits * static_cast<std::uint64_t>(best.Length) <
                                                                   copyBits * static_cast<std::uint64_t>(next.Length + 1);
            if (cheaper || next.Length > best.Length + 1) {
                coder.PutLiteral(text[pos]);
                ++pos;
                count = nextCount;
                continue;
            }
            coder.PutCopy(best.Length, best.Distance);
            for (int k = 2; k < best.Length; ++k) finder.Insert(pos + k);
        } else {
            coder.PutCopy(best.Length, best.Distance);
            for (int k = 1; k < best.Length; ++k) finder.Insert(pos + k);
        }
        pos += best.Length;
        count = finder.Find(pos, matches);
    }
}

// Prices in sixteenths of a bit for the shortest path. A code's length is a whole number of bits and moves in
// steps as the counts grow, while the counts themselves say what the symbol is worth; the price halfway between
// the two parses tighter than either.
struct FinePrices {
    static constexpr std::uint32_t Scale = 16;
    std::array<std::uint32_t, SymbolCount> Symbol;

    void Refresh(const SymbolCoder& coder) {
        const Tree& tree = coder.Model();
        std::array<std::uint16_t, SymbolCount> depth;
        coder.CodeLengths(depth);
        const double total = tree.Freq[Root];
        for (int s = 0; s < SymbolCount; ++s) {
            const double information = std::log2(total / tree.Freq[tree.Parent[LeafBase + s]]);
            Symbol[s] = static_cast<std::uint32_t>((depth[s] + information) * (Scale / 2.0) + 0.5);
        }
    }
    std::uint32_t Literal(std::uint8_t byte) const { return Symbol[byte]; }
    static std::uint32_t Distance(int distance) { return static_cast<std::uint32_t>(DistanceBits(distance)) * Scale; }
};

// The matches that TreeFinder found at a run of positions, kept for a second parse over them: the tree takes
// each position once.
class FoundMatches {
public:
    void Restart(int base) {
        Base_ = base;
        Matches_.clear();
        First_.assign(1, 0);
    }
    // Base() .. End(): the positions held.
    int Base() const { return Base_; }
    int End() const { return Base_ + static_cast<int>(First_.size()) - 1; }
    // Appends the next position's matches.
    void Add(const Match* matches, int count) {
        Matches_.insert(Matches_.end(), matches, matches + count);
        First_.push_back(static_cast<int>(Matches_.size()));
    }
    const Match* At(int pos) const { return Matches_.data() + First_[pos - Base_]; }
    int CountAt(int pos) const { return First_[pos - Base_ + 1] - First_[pos - Base_]; }

private:
    int Base_ = 0;
    std::vector<Match> Matches_;
    std::vector<int> First_{0}; // per position, where its matches start in Matches_; then the end
};

// Best: the parse of fewest bits under the prices of the moment (a shortest path over positions) through a
// window of the input, of which only the first 4 KB are written; the next window starts where they end, under
// prices that they have moved. The path near a window's end is forced to stop there, so that part is parsed
// again, never written; and no long copy ends a window (taking a copy of the longest length as it appears, and
// cutting the path there, cost text with long repeats most of a percent). Within 4 KB the prices barely move
// (the tree's counts span thousands of symbols); longer or shorter steps parse looser, and paths agree again
// well within the 512 bytes beyond.
void ParseOptimal(TreeFinder& finder, SymbolCoder& coder) {
    constexpr int Written = 4096;
    constexpr int WindowLength = Written + 512;
    constexpr std::uint32_t Unreached = std::numeric_limits<std::uint32_t>::max();
    struct Step {
        std::uint32_t Bits;
        std::uint16_t Length; // 1 for a literal
        std::uint16_t Distance;
    };
    std::vector<Step> steps(WindowLength + LongestCopy + 1);
    std::vector<Match> path;
    FoundMatches found, earlier; // this window's and the last one's
    const std::uint8_t* const text = finder.Text();
    FinePrices prices;
    Match matches[LongestCopy];
    int start = InitialFill;
    while (start < finder.End()) {
        prices.Refresh(coder);
        const int windowEnd = std::min(finder.End(), start + WindowLength);
        // The last window may be short, so steps are cleared only as the longest copy comes to reach them.
        for (int r = 1; r < LongestCopy; ++r) steps[r].Bits = Unreached;
        steps[0].Bits = 0;
        std::swap(found, earlier);
        found.Restart(start);
        for (int pos = start; pos < windowEnd; ++pos) {
            if (pos < earlier.End())
                found.Add(earlier.At(pos), earlier.CountAt(pos));
            else
                found.Add(matches, finder.Find(pos, matches));
            const Match* const here = found.At(pos);
            const int count = found.CountAt(pos);
            const int r = pos - start;
            steps[r + LongestCopy].Bits = Unreached;
            const std::uint32_t bitsHere = steps[r].Bits;
            if (const std::uint32_t bits = bitsHere + prices.Literal(text[pos]); bits < steps[r + 1].Bits)
                steps[r + 1] = Step{bits, 1, 0};
            int length = ShortestCopy;
            for (int m = 0; m < count; ++m) {
                const std::uint32_t distanceBits = FinePrices::Distance(here[m].Distance);
                for (; length <= here[m].Length; ++length) {
                    const std::uint32_t bits = bitsHere + prices.Symbol[CopySymbol(length)] + distanceBits;
                    if (bits < steps[r + length].Bits)
                        steps[r + length] = Step{bits, static_cast<std::uint16_t>(length),
                                                 static_cast<std::uint16_t>(here[m].Distance)};
                }
            }
        }
        path.clear();
        for (int r = windowEnd - start; r > 0; r -= steps[r].Length) path.push_back(Match{steps[r].Length, steps[r].Distance});
        const int writeEnd = windowEnd == finder.End() ? windowEnd : start + Written;
        int at = start;
        for (auto it = path.rbegin(); at < writeEnd; ++it) {
            if (it->Length == 1)
                coder.PutLiteral(text[at]);
            else
                coder.PutCopy(it->Length, it->Distance);
            at += it->Length;
        }
        start = at;
    }
}

} // namespace

std::vector<std::uint8_t> LzhEncode(std::span<const std::uint8_t> input, LzhLevel level) {
    // The decoder is told the length as a signed 32-bit count, and positions here count the initial fill too.
    if (input.size() > MaxEncodedInput) throw std::length_error("LZH : input too large to encode (over 2 GB)");
    SymbolCoder coder;
    // Search limits: past these, deeper searches cost more time than they save bits.
    if (level == LzhLevel::Best) {
        TreeFinder finder(input, 64);
        ParseOptimal(finder, coder);
    } else {
        MatchFinder finder(input, 48);
        ParseLazy(finder, coder);
    }
    return coder.Finish();
}
