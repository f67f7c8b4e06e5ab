#include "payload/lzh_decoder.h"

#include "payload/lzh_decode_loop.h"

#include <cstdlib>

void* (*LzhAllocateTable)(std::size_t size) = std::malloc;
void (*LzhFreeTable)(void* table) = std::free;

namespace {

using namespace lzh;

constexpr const char* NoMemoryText = "LZH : Cannot get memory for dictionary tables";

// RingBuffer, Freq, Parent and Child, obtained in that order and returned in the reverse order however the
// decode ends. A failed allocation returns the tables already obtained before it raises.
class Tables {
public:
    Tables() {
        for (std::size_t i = 0; i < Count; ++i) {
            Block_[i] = LzhAllocateTable(Sizes[i]);
            if (Block_[i] == nullptr) {
                Release();
                throw ElzhException(NoMemoryText);
            }
            ++Obtained_;
        }
    }
    ~Tables() { Release(); }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    std::uint8_t* Ring() const { return static_cast<std::uint8_t*>(Block_[0]); }
    Tree Model() const {
        return Tree{static_cast<std::uint16_t*>(Block_[1]), static_cast<std::int16_t*>(Block_[3]),
                    static_cast<std::int16_t*>(Block_[2])};
    }

private:
    static constexpr std::size_t Count = 4;
    static constexpr std::size_t Sizes[Count] = {WindowSize, (NodeCount + 1) * sizeof(std::uint16_t),
                                                 (NodeCount + SymbolCount) * sizeof(std::int16_t),
                                                 NodeCount * sizeof(std::int16_t)};
    // std::free cannot report an invalid block, so returning the tables never fails here.
    void Release() {
        while (Obtained_ > 0) LzhFreeTable(Block_[--Obtained_]);
    }
    void* Block_[Count] = {};
    std::size_t Obtained_ = 0;
};

// The decoder's procedures as the loop's source and sink: one call per byte, and a delivery of anything but
// one byte counts as the byte 0; the sink's Actual is ignored, since a refusing sink does not stop the decode.
struct ProcSource {
    LzhReadProc Read;
    std::uint8_t operator()() const {
        std::uint8_t byte = 0;
        std::uint16_t actual = 0;
        Read(&byte, 1, actual);
        return actual == 1 ? byte : 0;
    }
};

struct ProcSink {
    LzhWriteProc Write;
    void operator()(const std::uint8_t* byte) const {
        std::uint16_t actual = 0;
        Write(byte, 1, actual);
    }
};

// Read before every symbol: the procedures may have cleared it.
struct FlagStop {
    const std::int32_t* GoOn;
    bool operator()() const { return *GoOn == 0; }
};

} // namespace

void LzhDecode(std::int32_t DecodedLength, LzhReadProc ReadProc, LzhWriteProc WriteProc, const std::int32_t& GoOn) {
    const Tables tables;
    DecodeLoop(DecodedLength, tables.Ring(), tables.Model(), ProcSource{ReadProc}, ProcSink{WriteProc},
               FlagStop{&GoOn});
}
