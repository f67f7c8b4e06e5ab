// The host's decoder over buffers against the installer's decoder over its procedures: the same bytes, and
// the same number of stream bytes asked for, on every kind of stream.
#include "payload/lzh_buffer_decoder.h"
#include "payload/lzh_encoder.h"
#include "payload/lzh_symbol_coder.h"
#include "tests/unit/lzh_test_streams.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lines of random numbers repeat their fixed words, so the encoder finds matches; the last line is
// cut off to reach the exact size.
Bytes Text(std::size_t size, std::mt19937& rng) {
    Bytes text;
    while (text.size() < size) {
        const std::string line = "tape " + std::to_string(rng() % 3000) + " of herd " + std::to_string(rng() % 40) + "\r\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    text.resize(size);
    return text;
}

TEST(LzhBufferDecoder, DecodesAsTheInstallersDecoderDoes) {
    std::mt19937 rng(13);
    Bytes noise(70000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    const Bytes text = Text(400000, rng); // far more symbols than one tree rebuild takes
    const Bytes encodedText = LzhEncode(text, LzhLevel::Best);
    const Bytes encodedNoise = LzhEncode(noise, LzhLevel::Fast);
    struct Case {
        const char* What;
        Bytes Stream;
        std::int32_t Length;
    };
    const Case cases[] = {
        {"our stream of text", encodedText, static_cast<std::int32_t>(text.size())},
        {"our stream of noise", encodedNoise, static_cast<std::int32_t>(noise.size())},
        {"a final copy past the length", {0xF6, 0xC9, 0x00, 0x00}, 2},
        {"arbitrary bytes", noise, 250000},
        {"cut short", Bytes(encodedText.begin(), encodedText.begin() + 1000), 20000},
        {"no stream at all", {}, 5000},
        {"length 0", encodedText, 0},
        {"negative length", encodedText, -5},
    };
    for (const Case& c : cases) {
        LzhMemoryStreams procs;
        procs.Input = c.Stream;
        procs.Decode(c.Length);
        // The procedures' output is cut or padded to exactly the length, so the buffer decoder
        // must yield that many bytes; a zero or negative length leaves it as decoded.
        if (c.Length > 0) procs.Output.resize(static_cast<std::size_t>(c.Length));
        std::uint64_t lastReport = 0;
        const LzhBufferDecode buffer =
            LzhDecodeBuffer(c.Stream, c.Length, [&lastReport](std::uint64_t read) { lastReport = read; });
        EXPECT_TRUE(buffer.Payload == procs.Output) << c.What;
        // Both decoders must ask for the same number of stream bytes, including any asked for past
        // the end of a cut or empty stream.
        EXPECT_EQ(buffer.BytesRequested, procs.Reads) << c.What;
        // Progress is bounded by the stream's size even when the decoder asks for more bytes than
        // the stream holds.
        EXPECT_LE(lastReport, c.Stream.size()) << c.What;
    }
    // Decoding our own encoding with its true length must also give back the original text.
    EXPECT_TRUE(LzhDecodeBuffer(encodedText, static_cast<std::int32_t>(text.size())).Payload == text);
}

TEST(LzhBufferDecoder, ReportsProgressAsItReadsALongStream) {
    std::mt19937 rng(5);
    Bytes noise(300000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    lzh::SymbolCoder coder; // literals only: a stream a little longer than the noise
    for (std::uint8_t byte : noise) coder.PutLiteral(byte);
    const Bytes stream = coder.Finish();
    std::vector<std::uint64_t> reports;
    LzhDecodeBuffer(stream, static_cast<std::int32_t>(noise.size()),
                    [&reports](std::uint64_t read) { reports.push_back(read); });
    // A stream of about 300000 bytes must bring at least three reports, each larger than the one
    // before, and none beyond the stream's size.
    ASSERT_GE(reports.size(), 3u);
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i], reports[i - 1]);
    EXPECT_LE(reports.back(), stream.size());
}

} // namespace
