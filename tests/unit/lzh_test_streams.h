/*
 * Routes the decoder's read and write procedures, which carry no context, to one LzhMemoryStreams
 * object through the static Current pointer, which Decode sets before the decode and clears after
 * it. Read serves Input bytes and logs 'R', and Write appends to Output and logs 'W', so tests can
 * compare the exact call order of two decoders. LzhDecodeBytes wraps one such decode, and
 * LzhReferenceDecode gives the plain bit-by-bit rules to compare against. Since Current and
 * DecodeGoesOn are shared, only one decode can run at a time.
 */
#pragma once
// A memory source and sink for the decoder's context-free read and write procedures.
#include "payload/lzh_decoder.h"
#include "payload/lzh_model.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The decodes' stop: a test's procedures clear it to cancel a decode.
inline std::int32_t DecodeGoesOn = 1;

struct LzhMemoryStreams {
    std::vector<std::uint8_t> Input;
    std::size_t InputPos = 0;
    std::vector<std::uint8_t> Output;
    std::string Calls; // 'R' and 'W' in call order
    std::size_t Reads = 0;
    std::function<void(std::size_t readNumber)> OnRead; // runs before a read is served, 1-based

    // A function-local static, returned by reference so that callers can set it. Read and Write
    // dereference it, so it must point at the streams for the whole decode.
    static LzhMemoryStreams*& Current() {
        static LzhMemoryStreams* current = nullptr;
        return current;
    }
    static void Read(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        LzhMemoryStreams& s = *Current();
        s.Calls += 'R';
        ++s.Reads;
        // The hook runs after the count rises, so it sees the number of this read. It may clear
        // DecodeGoesOn or throw before any byte is served.
        if (s.OnRead) s.OnRead(s.Reads);
        // Past the end of Input, actual stays 0, which the decoders take as a zero byte.
        actual = 0;
        for (std::uint16_t k = 0; k < count && s.InputPos < s.Input.size(); ++k, ++actual)
            buffer[k] = s.Input[s.InputPos++];
    }
    static void Write(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        LzhMemoryStreams& s = *Current();
        s.Calls += 'W';
        s.Output.insert(s.Output.end(), buffer, buffer + count);
        actual = count;
    }

    // Decodes Input with DecodeGoesOn at 1.
    void Decode(std::int32_t length,
                void (*decode)(std::int32_t, LzhReadProc, LzhWriteProc, const std::int32_t&) = LzhDecode) {
        Current() = this;
        DecodeGoesOn = 1;
        decode(length, Read, Write, DecodeGoesOn);
        Current() = nullptr;
    }
};

inline std::vector<std::uint8_t> LzhDecodeBytes(const std::vector<std::uint8_t>& stream, std::int32_t length) {
    LzhMemoryStreams s;
    s.Input = stream;
    s.Decode(length);
    return s.Output;
}

// The decoder's rules written out plainly, for comparison: a 16-bit bit buffer refilled, one byte per call,
// before every bit while it holds 8 bits or fewer.
inline void LzhReferenceDecode(std::int32_t length, LzhReadProc read, LzhWriteProc write, const std::int32_t& goOn) {
    lzh::OwnedTree owned;
    const lzh::Tree tree = owned.View();
    tree.Init();
    std::uint8_t ring[lzh::WindowSize] = {};
    for (int i = 0; i < lzh::InitialFill; ++i) ring[i] = ' ';
    unsigned ringPos = lzh::InitialFill;
    unsigned bitBuffer = 0, bitCount = 0;
    const auto refill = [&] {
        while (bitCount <= 8) {
            std::uint8_t byte = 0;
            std::uint16_t actual = 0;
            read(&byte, 1, actual);
            // Places the byte just below the bits still held: with 0 bits held it lands in the top
            // byte, and with 8 held in the low byte.
            bitBuffer |= static_cast<unsigned>(actual == 1 ? byte : 0) << (8 - bitCount);
            bitCount += 8;
        }
    };
    const auto nextBit = [&] {
        refill();
        const unsigned bit = bitBuffer >> 15;
        bitBuffer = (bitBuffer << 1) & 0xFFFF;
        --bitCount;
        return bit;
    };
    const auto put = [&](std::uint8_t byte) {
        std::uint16_t actual = 0;
        write(&byte, 1, actual);
        ring[ringPos] = byte;
        ringPos = (ringPos + 1) & lzh::WindowMask;
    };
    std::int64_t produced = 0;
    while (produced < length && goOn != 0) {
        int n = tree.Child[lzh::Root];
        while (n < lzh::LeafBase) n = tree.Child[n + static_cast<int>(nextBit())];
        const int s = n - lzh::LeafBase;
        tree.Update(s);
        if (s < 256) {
            put(static_cast<std::uint8_t>(s));
            ++produced;
            continue;
        }
        refill();
        // The distance's first 8 bits are taken whole, and CodeLength minus 2 further bits then
        // follow one at a time.
        const unsigned b = bitBuffer >> 8;
        bitBuffer = (bitBuffer << 8) & 0xFFFF;
        bitCount -= 8;
        unsigned v = b;
        for (int m = lzh::DistanceCodes.CodeLength[b] - 2; m > 0; --m) v = v * 2 + nextBit();
        // Upper gives the distance's top 6 bits and the low 6 bits of v the rest: Upper 1 with low
        // bits 5 gives distance 69, so the copy starts 70 bytes back.
        const unsigned p = ringPos - ((lzh::DistanceCodes.Upper[b] * 64u + (v & 63)) + 1);
        // The copy reads the ring as it writes it, so distance 0 repeats the last byte for the
        // whole length.
        for (int k = 0; k < lzh::CopyLength(s); ++k) put(ring[(p + static_cast<unsigned>(k)) & lzh::WindowMask]);
        produced += lzh::CopyLength(s);
    }
}
