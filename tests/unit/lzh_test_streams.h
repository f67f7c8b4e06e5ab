#pragma once
// A memory source and sink for the decoder's context-free read and write procedures.
#include "payload/lzh_decoder.h"
#include "setup/continue_flag.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LzhMemoryStreams {
    std::vector<std::uint8_t> Input;
    std::size_t InputPos = 0;
    std::vector<std::uint8_t> Output;
    std::string Calls; // 'R' and 'W' in call order
    std::size_t Reads = 0;
    std::function<void(std::size_t readNumber)> OnRead; // runs before a read is served, 1-based

    static LzhMemoryStreams*& Current() {
        static LzhMemoryStreams* current = nullptr;
        return current;
    }
    static void Read(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        LzhMemoryStreams& s = *Current();
        s.Calls += 'R';
        ++s.Reads;
        if (s.OnRead) s.OnRead(s.Reads);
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

    // Decodes Input with ContinueFlag at 1.
    void Decode(std::int32_t length) {
        Current() = this;
        ContinueFlag = 1;
        LzhDecode(length, Read, Write);
        Current() = nullptr;
    }
};

inline std::vector<std::uint8_t> LzhDecodeBytes(const std::vector<std::uint8_t>& stream, std::int32_t length) {
    LzhMemoryStreams s;
    s.Input = stream;
    s.Decode(length);
    return s.Output;
}
