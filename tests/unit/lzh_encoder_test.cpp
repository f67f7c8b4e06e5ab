#include "payload/lzh_encoder.h"
#include "payload/lzh_symbol_coder.h"
#include "tests/unit/lzh_test_streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

constexpr LzhLevel Levels[] = {LzhLevel::Fast, LzhLevel::Best};
const char* Name(LzhLevel level) { return level == LzhLevel::Fast ? "fast" : "best"; }

// Decodes with the input's length and checks that exactly the input comes out: a copy reaching past the end
// would show as extra bytes.
void ExpectRoundTrip(const Bytes& input, const std::string& what) {
    for (LzhLevel level : Levels) {
        const Bytes stream = LzhEncode(input, level);
        LzhMemoryStreams s;
        s.Input = stream;
        s.Decode(static_cast<std::int32_t>(input.size()));
        ASSERT_EQ(s.Output.size(), input.size()) << what << ' ' << Name(level);
        ASSERT_TRUE(s.Output == input) << what << ' ' << Name(level);
        // Every byte of the stream is needed: the decoder reads at most two bytes beyond its last bit.
        EXPECT_LE(s.Reads, stream.size() + 2) << what << ' ' << Name(level);
        EXPECT_GE(s.Reads + 0, stream.size()) << what << ' ' << Name(level);
    }
}

TEST(LzhEncoder, WritesTheWorkedExamples) {
    for (LzhLevel level : Levels) {
        // Three 9-bit literals, then five zero bits fill the last byte.
        EXPECT_EQ(LzhEncode(Text("abc"), level), (Bytes{0xF6, 0xFB, 0xBD, 0xE0})) << Name(level);
        // A literal and a copy of 9 at distance 0.
        EXPECT_EQ(LzhEncode(Text(std::string(10, 'a')), level), (Bytes{0xF6, 0xC9, 0x00, 0x00})) << Name(level);
        // A copy of 4 out of the initial fill of spaces.
        EXPECT_EQ(LzhEncode(Text("    "), level), (Bytes{0x8D, 0x00, 0x00})) << Name(level);
        EXPECT_TRUE(LzhEncode({}, level).empty()) << Name(level);
    }
}

TEST(LzhEncoder, RefusesAnInputItsLengthCannotDescribe) {
    // Refused before a byte is read, so the bytes behind this span need not exist.
    static const std::uint8_t byte = 0;
    EXPECT_THROW(LzhEncode(std::span<const std::uint8_t>(&byte, MaxEncodedInput + 1)), std::length_error);
}

Bytes Random(std::size_t size, std::uint32_t seed, unsigned alphabet = 256) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() % alphabet);
    return out;
}

// Words from a small vocabulary: many matches of all lengths and distances.
Bytes Prose(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {"the ", "herd ", "tape ", "of ", "a ", "installer ", "window, ", "copy ",
                                        "and ", "to ", "decoder\n", "LZHUF ", "bits ", "1988 ", "payload. "};
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < size) out += words[rng() % std::size(words)];
    out.resize(size);
    return Text(out);
}

Bytes SourceTree() {
    Bytes all;
    for (const char* dir : {"payload", "runtime", "setup", "tests/unit"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(HERD_SOURCE_DIR) + "/" + dir)) {
            std::ifstream file(entry.path(), std::ios::binary);
            all.insert(all.end(), std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    return all;
}

TEST(LzhEncoder, RoundTripsEveryKindOfInput) {
    struct Case {
        const char* What;
        Bytes Input;
    };
    Bytes mixed = SourceTree();
    for (std::uint32_t seed = 1; mixed.size() < (3u << 20); ++seed) {
        const Bytes parts[] = {Prose(100000, seed), Random(30000, seed), Bytes(5000 + seed, 0), Random(20000, seed, 4),
                               Bytes(4096 + 61, ' ')};
        for (const auto& p : parts) mixed.insert(mixed.end(), p.begin(), p.end());
    }
    const Case cases[] = {
        {"one byte", {0x41}},
        {"two bytes", {0x00, 0xFF}},
        {"three equal bytes", Bytes(3, 0x20)},
        {"spaces longer than a copy", Bytes(61, ' ')},
        {"zeros, never copied from the unwritten window", Bytes(70, 0)},
        {"a long run", Bytes(1 << 20, 0xAB)},
        {"a period of three", [] { Bytes b; for (int i = 0; i < 10000; ++i) b.push_back(static_cast<std::uint8_t>(i % 3)); return b; }()},
        {"random bytes", Random(200000, 3)},
        {"two-letter alphabet", Random(100000, 4, 2)},
        {"prose", Prose(300000, 5)},
        {"source text, prose, random data and runs", mixed},
    };
    for (const auto& c : cases) ExpectRoundTrip(c.Input, c.What);
    for (std::size_t length = 0; length < 130; ++length) ExpectRoundTrip(Prose(length, 9), "short prose");
}

// A repeat of 60 bytes exactly as far back as the window reaches is one copy (distance 4095) at every level
// of search; one byte further back it is out of reach and costs 60 literals.
TEST(LzhEncoder, CopiesFromTheFarEdgeOfTheWindow) {
    Bytes inputs[2];
    for (std::size_t gap : {4096u, 4097u}) {
        Bytes& input = inputs[gap - 4096];
        input = Random(gap, 11);
        input.insert(input.end(), input.begin(), input.begin() + 60);
        ExpectRoundTrip(input, "a repeat " + std::to_string(gap) + " back");
    }
    for (LzhLevel level : Levels)
        EXPECT_LT(LzhEncode(inputs[0], level).size() + 40, LzhEncode(inputs[1], level).size()) << Name(level);
}

// Nine symbols counted in a Fibonacci progression, starting at the weight of the ~300 unused symbols, stack
// nine levels above those, which sit about nine deep among themselves: their codes run past 16 bits.
TEST(LzhEncoder, WritesCodesLongerThanSixteenBits) {
    lzh::SymbolCoder coder;
    Bytes expected;
    std::mt19937 rng(5);
    unsigned a = 310, b = 310;
    std::vector<std::uint8_t> sequence;
    for (int s = 0; s < 9; ++s) {
        for (unsigned k = 0; k < a; ++k) sequence.push_back(static_cast<std::uint8_t>('A' + s));
        const unsigned next = a + b;
        a = b;
        b = next;
    }
    std::shuffle(sequence.begin(), sequence.end(), rng);
    for (std::uint8_t byte : sequence) {
        coder.PutLiteral(byte);
        expected.push_back(byte);
    }
    // The rarest symbols now: every byte value not used, and a copy of the longest length.
    for (int byte = 0; byte < 256; byte += 37) {
        coder.PutLiteral(static_cast<std::uint8_t>(byte));
        expected.push_back(static_cast<std::uint8_t>(byte));
    }
    coder.PutCopy(60, 4095);
    expected.insert(expected.end(), expected.end() - 4096, expected.end() - 4096 + 60);
    EXPECT_GT(coder.LongestCode(), 16);
    EXPECT_EQ(LzhDecodeBytes(coder.Finish(), static_cast<std::int32_t>(expected.size())), expected);
}

TEST(LzhEncoder, CopiesReachEveryDistance) {
    lzh::SymbolCoder coder;
    Bytes expected = Random(5000, 8);
    for (std::uint8_t byte : expected) coder.PutLiteral(byte);
    for (int distance = 0; distance < 4096; ++distance) {
        coder.PutCopy(3, distance);
        const std::size_t from = expected.size() - static_cast<std::size_t>(distance) - 1;
        for (int k = 0; k < 3; ++k) expected.push_back(expected[from + static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(LzhDecodeBytes(coder.Finish(), static_cast<std::int32_t>(expected.size())), expected);
}

} // namespace
