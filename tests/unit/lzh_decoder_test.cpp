#include "payload/lzh_decoder.h"
#include "payload/lzh_model.h"
#include "payload/lzh_symbol_coder.h"
#include "tests/unit/lzh_test_streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Example {
    const char* What;
    Bytes Stream;
    std::int32_t Length;
    std::string Expected;
    std::string Calls;
};

TEST(LzhDecoder, DecodesTheWorkedExamplesWithTheirCallOrder) {
    const Example examples[] = {
        // 'a' has a 9-bit code in the fresh tree: two reads fill the bit buffer, a third comes before its 9th
        // bit, since a read is made whenever 8 or fewer bits are left. The last read finds the end.
        {"three literals", {0xF6, 0xFB, 0xBD, 0xE0}, 3, "abc", "RRRWRWRW"},
        // A literal, then a copy of 9 at distance 0 that repeats it: one write per copied byte.
        {"literal and overlapping copy", {0xF6, 0xC9, 0x00, 0x00}, 10, std::string(10, 'a'),
         "RRRWRR" + std::string(9, 'W')},
        // A copy of 4 out of the initial fill of spaces.
        {"copy from the initial fill", {0x8D, 0x00, 0x00}, 4, "    ", "RRRR" + std::string(4, 'W')},
    };
    for (const auto& e : examples) {
        LzhMemoryStreams s;
        s.Input = e.Stream;
        s.Decode(e.Length);
        EXPECT_EQ(std::string(s.Output.begin(), s.Output.end()), e.Expected) << e.What;
        EXPECT_EQ(s.Calls, e.Calls) << e.What;
    }
}

TEST(LzhDecoder, ALengthOfZeroOrBelowCallsNeitherProcedure) {
    for (std::int32_t length : {0, -1, INT32_MIN}) {
        LzhMemoryStreams s;
        s.Input = {0xF6, 0xFB, 0xBD, 0xE0};
        s.Decode(length);
        EXPECT_EQ(s.Calls, "") << length;
    }
}

TEST(LzhDecoder, StopsOnlyBetweenSymbols) {
    // A final copy passes its bytes even beyond the length asked for.
    LzhMemoryStreams past;
    past.Input = {0xF6, 0xC9, 0x00, 0x00};
    past.Decode(2);
    EXPECT_EQ(past.Output, Bytes(10, 'a'));

    // The flag dropping while the copy symbol is read: that copy is completed, nothing follows.
    LzhMemoryStreams cancelled;
    cancelled.Input = {0xF6, 0xC9, 0x00, 0x00};
    cancelled.OnRead = [](std::size_t n) {
        if (n == 4) DecodeGoesOn = 0;
    };
    cancelled.Decode(1000);
    EXPECT_EQ(cancelled.Output, Bytes(10, 'a'));
    EXPECT_EQ(cancelled.Calls, "RRRWRR" + std::string(9, 'W'));

    // Dropped before the first symbol: no call at all.
    DecodeGoesOn = 0;
    LzhMemoryStreams::Current() = &cancelled;
    LzhDecode(10, LzhMemoryStreams::Read, LzhMemoryStreams::Write, DecodeGoesOn);
    EXPECT_EQ(cancelled.Calls, "RRRWRR" + std::string(9, 'W'));
    LzhMemoryStreams::Current() = nullptr;
}

// A source that delivers the byte 0xFF with some Actual other than 1.
std::uint16_t gOddActual = 0;
void OddRead(std::uint8_t* buffer, std::uint16_t, std::uint16_t& actual) {
    buffer[0] = 0xFF;
    actual = gOddActual;
}
Bytes gSink;
void Collect(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    gSink.insert(gSink.end(), buffer, buffer + count);
    actual = 0; // a sink that refuses: the decoder goes on regardless
}

TEST(LzhDecoder, MissingInputReadsAsZeroBytes) {
    // A cut stream decodes as if zero bytes followed it.
    const Bytes cut = {0xF6, 0xFB};
    const Bytes expected = LzhDecodeBytes({0xF6, 0xFB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 40);
    EXPECT_EQ(LzhDecodeBytes(cut, 40), expected);
    EXPECT_GE(expected.size(), 40u);
    EXPECT_EQ(LzhDecodeBytes({}, 40), LzhDecodeBytes(Bytes(64, 0), 40));

    // Any Actual but 1 counts as the byte 0, whatever the buffer holds.
    for (std::uint16_t actual : {0, 2, 0xFFFF}) {
        gOddActual = actual;
        gSink.clear();
        DecodeGoesOn = 1;
        LzhDecode(40, OddRead, Collect, DecodeGoesOn);
        EXPECT_EQ(gSink, LzhDecodeBytes({}, 40)) << actual;
    }
}

TEST(LzhDecoder, ArbitraryBytesEndWithinFiftyNineBytesOfTheLength) {
    std::mt19937 rng(7);
    for (std::int32_t length : {1, 2, 59, 60, 4096, 50000}) {
        Bytes garbage(static_cast<std::size_t>(length) / 2 + 16);
        for (auto& b : garbage) b = static_cast<std::uint8_t>(rng());
        LzhMemoryStreams s;
        s.Input = garbage;
        s.Decode(length);
        EXPECT_GE(s.Output.size(), static_cast<std::size_t>(length));
        EXPECT_LE(s.Output.size(), static_cast<std::size_t>(length) + 59);
    }
}

// The decoder reads ahead only as the plain rule does: the same calls in the same order, on streams that cross
// many tree rebuilds, on arbitrary bytes, and with a drop of the flag in the middle.
TEST(LzhDecoder, CallsItsProceduresAsThePlainRulesDo) {
    std::mt19937 rng(3);
    Bytes garbage(40000);
    for (auto& b : garbage) b = static_cast<std::uint8_t>(rng());
    Bytes text;
    while (text.size() < 600000) {
        const std::string line = "line " + std::to_string(rng() % 5000) + " of the herd's tape\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // One literal per byte: a long stream of symbols, with many rebuilds of the tree.
    lzh::SymbolCoder coder;
    for (std::uint8_t byte : text) coder.PutLiteral(byte);
    const Bytes literals = coder.Finish();
    struct Case {
        const char* What;
        Bytes Stream;
        std::int32_t Length;
        std::size_t DropAt;
    };
    const Case cases[] = {
        {"literals across rebuilds", literals, static_cast<std::int32_t>(text.size()), 0},
        {"arbitrary bytes", garbage, 300000, 0},
        {"arbitrary bytes, cancelled", garbage, 300000, 20000},
        {"cut short", Bytes(garbage.begin(), garbage.begin() + 100), 5000, 0},
    };
    for (const auto& c : cases) {
        LzhMemoryStreams ours, plain;
        ours.Input = plain.Input = c.Stream;
        if (c.DropAt != 0) {
            ours.OnRead = plain.OnRead = [&c](std::size_t n) {
                if (n == c.DropAt) DecodeGoesOn = 0;
            };
        }
        ours.Decode(c.Length);
        plain.Decode(c.Length, LzhReferenceDecode);
        EXPECT_TRUE(ours.Calls == plain.Calls) << c.What;
        EXPECT_TRUE(ours.Output == plain.Output) << c.What;
    }
    EXPECT_TRUE(LzhDecodeBytes(literals, static_cast<std::int32_t>(text.size())) == text);
}

TEST(LzhDecoder, DistanceTablesFollowTheirRows) {
    struct Row { int Byte, Upper, Length; };
    const Row rows[] = {{0x00, 0, 3},  {0x1F, 0, 3},  {0x20, 1, 4},  {0x2F, 1, 4},  {0x30, 2, 4},  {0x4F, 3, 4},
                        {0x50, 4, 5},  {0x57, 4, 5},  {0x58, 5, 5},  {0x8F, 11, 5}, {0x90, 12, 6}, {0xBF, 23, 6},
                        {0xC0, 24, 7}, {0xC1, 24, 7}, {0xEF, 47, 7}, {0xF0, 48, 8}, {0xFE, 62, 8}, {0xFF, 63, 8}};
    for (const auto& r : rows) {
        EXPECT_EQ(lzh::DistanceCodes.Upper[r.Byte], r.Upper) << r.Byte;
        EXPECT_EQ(lzh::DistanceCodes.CodeLength[r.Byte], r.Length) << r.Byte;
    }
}

// The tree against a plain count of the symbols: each leaf weighs its count, halved (rounded up) every time
// the root reached 0x8000, and the nodes stay sorted with every inner node weighing its two children.
TEST(LzhDecoder, TreeKeepsItsOrderAndWeightsAcrossManyRebuilds) {
    lzh::OwnedTree owned;
    const lzh::Tree tree = owned.View();
    tree.Init();
    std::vector<unsigned> weight(lzh::SymbolCount, 1);
    std::mt19937 rng(11);
    std::geometric_distribution<int> skewed(0.05);
    int rebuilds = 0;
    for (int step = 0; step < 400000; ++step) {
        const int s = step % 3 == 0 ? static_cast<int>(rng() % lzh::SymbolCount) : skewed(rng) % lzh::SymbolCount;
        unsigned total = 0;
        for (unsigned w : weight) total += w;
        if (total == lzh::RebuildWeight) {
            for (unsigned& w : weight) w = (w + 1) / 2;
            ++rebuilds;
        }
        ++weight[static_cast<std::size_t>(s)];
        tree.Update(s);
        if (step % 997 != 0) continue;
        for (int n = 0; n < lzh::Root; ++n) ASSERT_LE(owned.Freq[n], owned.Freq[n + 1]) << step;
        for (int n = 0; n < lzh::NodeCount; ++n) {
            const int c = owned.Child[n];
            if (c >= lzh::LeafBase) {
                ASSERT_EQ(owned.Freq[n], weight[static_cast<std::size_t>(c - lzh::LeafBase)]) << step;
                ASSERT_EQ(owned.Parent[c], n);
            } else {
                ASSERT_EQ(c % 2, 0);
                ASSERT_EQ(owned.Freq[n], owned.Freq[c] + owned.Freq[c + 1]) << step;
                ASSERT_EQ(owned.Parent[c], n);
                ASSERT_EQ(owned.Parent[c + 1], n);
            }
        }
    }
    EXPECT_GT(rebuilds, 10);
}

// Tables: what was obtained, in order, and what was returned.
std::vector<std::size_t> gAllocated;
std::vector<void*> gBlocks;
std::vector<void*> gFreed;
int gFailAt = -1;
void* CountingAllocate(std::size_t size) {
    if (static_cast<int>(gAllocated.size()) == gFailAt) return nullptr;
    gAllocated.push_back(size);
    gBlocks.push_back(std::malloc(size));
    return gBlocks.back();
}
void CountingFree(void* block) {
    gFreed.push_back(block);
    std::free(block);
}

class LzhDecoderTables : public ::testing::Test {
protected:
    void SetUp() override {
        gAllocated.clear();
        gBlocks.clear();
        gFreed.clear();
        gFailAt = -1;
        LzhAllocateTable = CountingAllocate;
        LzhFreeTable = CountingFree;
    }
    void TearDown() override {
        LzhAllocateTable = std::malloc;
        LzhFreeTable = std::free;
    }
    static std::vector<void*> Reversed(std::vector<void*> v) { return {v.rbegin(), v.rend()}; }
};

TEST_F(LzhDecoderTables, AreObtainedInOrderAndReturnedInReverseOnEveryEnd) {
    LzhMemoryStreams s;
    s.Decode(0); // nothing to decode: the tables are still obtained and returned
    // RingBuffer, Freq, Parent, Child.
    EXPECT_EQ(gAllocated, (std::vector<std::size_t>{4096, 628 * 2, 941 * 2, 627 * 2}));
    EXPECT_EQ(gFreed, Reversed(gBlocks));

    SetUp();
    s.Input = {0xF6, 0xFB, 0xBD, 0xE0};
    s.OnRead = [](std::size_t n) {
        if (n == 3) throw std::runtime_error("read failed");
    };
    EXPECT_THROW(s.Decode(3), std::runtime_error);
    EXPECT_EQ(gFreed, Reversed(gBlocks));
}

TEST_F(LzhDecoderTables, OutOfMemoryRaisesBeforeAnyByteMoves) {
    for (int failing = 0; failing < 4; ++failing) {
        SetUp();
        gFailAt = failing;
        LzhMemoryStreams s;
        s.Input = {0xF6, 0xFB, 0xBD, 0xE0};
        try {
            s.Decode(3);
            ADD_FAILURE() << "no exception";
        } catch (const ElzhException& e) {
            EXPECT_STREQ(e.what(), "LZH : Cannot get memory for dictionary tables");
            EXPECT_STREQ(e.ClassName(), "ElzhException");
        }
        EXPECT_EQ(s.Calls, "");
        EXPECT_EQ(gFreed, Reversed(gBlocks)) << "the tables obtained before the failure are returned";
    }
}

} // namespace
