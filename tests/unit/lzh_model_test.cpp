#include "payload/lzh_model.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using lzh::LeafBase;
using lzh::NodeCount;
using lzh::OwnedTree;
using lzh::Root;

// The count of a symbol as the classic program wrote it: one node at a time up the Parent entries, and a plain
// scan for the last node of a run of equal weights.
void PlainUpdate(OwnedTree& t, int s) {
    if (t.Freq[Root] == lzh::RebuildWeight) t.View().Rebuild();
    int c = t.Parent[LeafBase + s];
    do {
        const unsigned k = ++t.Freq[c];
        if (k > t.Freq[c + 1]) {
            int l = c + 1;
            while (k > t.Freq[l + 1]) ++l;
            t.Freq[c] = t.Freq[l];
            t.Freq[l] = static_cast<std::uint16_t>(k);
            const int i = t.Child[c];
            t.Parent[i] = static_cast<std::int16_t>(l);
            if (i < LeafBase) t.Parent[i + 1] = static_cast<std::int16_t>(l);
            const int j = t.Child[l];
            t.Child[l] = static_cast<std::int16_t>(i);
            t.Parent[j] = static_cast<std::int16_t>(c);
            if (j < LeafBase) t.Parent[j + 1] = static_cast<std::int16_t>(c);
            t.Child[c] = static_cast<std::int16_t>(j);
            c = l;
        }
        c = t.Parent[c];
    } while (c != 0);
}

// The nodes from the root down to the leaf of s, as a decoder walks them.
int PathTo(const OwnedTree& t, int s, std::vector<std::int16_t>& path) {
    std::vector<std::int16_t> up;
    for (int n = t.Parent[LeafBase + s]; n != Root; n = t.Parent[n]) up.push_back(static_cast<std::int16_t>(n));
    path.assign(1, static_cast<std::int16_t>(Root));
    path.insert(path.end(), up.rbegin(), up.rend());
    return static_cast<int>(path.size()) - 1;
}

// Both ways of counting make exactly the classic exchanges: the three tables stay equal to the plain rule's
// after every symbol, through long runs of equal weights, deep trees and many rebuilds.
TEST(LzhModel, CountsExchangeNodesAsThePlainRuleDoes) {
    struct Case {
        const char* What;
        int Steps;
        double Skew; // of a geometric draw; 0 draws evenly over all symbols
    };
    const Case cases[] = {
        {"even symbols: long runs of equal weights", 150000, 0.0},
        {"skewed symbols: deep leaves", 150000, 0.02},
        {"few symbols: exchanges near the root", 150000, 0.5},
    };
    for (const auto& c : cases) {
        OwnedTree plain, counted, walked;
        for (OwnedTree* t : {&plain, &counted, &walked}) t->View().Init();
        std::mt19937 rng(1988);
        std::geometric_distribution<int> skewed(c.Skew > 0 ? c.Skew : 0.5);
        std::vector<std::int16_t> path;
        int rebuilds = 0;
        for (int step = 0; step < c.Steps; ++step) {
            const int s = (c.Skew > 0 ? skewed(rng) : static_cast<int>(rng())) % lzh::SymbolCount;
            rebuilds += plain.Freq[Root] == lzh::RebuildWeight;
            PlainUpdate(plain, s);
            counted.View().Update(s);
            const int depth = PathTo(walked, s, path);
            walked.View().UpdateAlong(s, path.data(), depth);
            if (counted.Freq != plain.Freq || counted.Child != plain.Child || counted.Parent != plain.Parent)
                FAIL() << c.What << ": Update differs at step " << step;
            if (walked.Freq != plain.Freq || walked.Child != plain.Child || walked.Parent != plain.Parent)
                FAIL() << c.What << ": UpdateAlong differs at step " << step;
        }
        EXPECT_GE(rebuilds, 3) << c.What;
    }
}

} // namespace
