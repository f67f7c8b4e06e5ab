#include "payload/stream_adapters.h"

#include "payload/payload_check.h"
#include "runtime/exception.h"
#include "runtime/record_file.h"
#include "runtime/ui.h"
#include "screens/progress_meter.h"
#include "setup/install_state.h"

#include <algorithm>
#include <cstring>

// Positions are 1-based, as the install state keeps them: InputBlock[InputPos] is the next byte to
// deliver and OutputBlock[OutputPos] the next free byte. In memory both are offset by one.

namespace {

std::int32_t CheckedRead(std::uint8_t* into, std::uint32_t count) {
    const std::int32_t got = FileRead(InstallState.ArchiveHandle, into, count);
    if (got < 0) RaiseLastError();
    return got;
}

// Requests that need the block refilled, or more than one byte. Kept out of line, so that the one-byte path
// of the decoder's calls saves and restores nothing.
[[gnu::noinline]] void ReadThroughBlock(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual) {
    Actual = 0;
    if (ContinueFlag == 0) return;
    Count = std::min(Count, kAdapterBlockSize);
    InstallStateRecord& state = InstallState;
    std::uint8_t* block = state.InputBlock;

    if (state.InputPos + Count - 1 > state.InputCount) {
        // A read that fails is an I/O error, not the archive's end: decoding on would install zero bits.
        if (state.InputPos > state.InputCount) {
            state.InputCount = CheckedRead(block, kAdapterBlockSize);
        } else {
            const std::int32_t left = state.InputCount - state.InputPos + 1;
            std::memmove(block, block + state.InputPos - 1, static_cast<std::size_t>(left));
            state.InputCount = left + CheckedRead(block + left, static_cast<std::uint32_t>(kAdapterBlockSize - left));
        }
        // The end of the archive: nothing to deliver and no drain. A complete stream asks at most twice more;
        // beyond that the archive ends before its stream, and decoding stops as a cancel stops it, rather than
        // writing zero bits out to a decoded size that no disk holds.
        if (state.InputCount == 0) {
            if (StreamCutShort(++state.ReadsPastEnd)) ContinueFlag = 0;
            return;
        }
        state.InputPos = 1;
    }

    const std::int32_t valid = std::min<std::int32_t>(Count, state.InputCount - state.InputPos + 1);
    std::memcpy(Buffer, block + state.InputPos - 1, static_cast<std::size_t>(valid));
    state.InputPos = static_cast<std::uint16_t>(state.InputPos + Count);
    Actual = static_cast<std::uint16_t>(valid);

    DrainMessageQueue();
}

// What the decoder produced must reach the disk whole: a failed or short write ends the run with the fatal
// report, as the assembly's writes do, instead of a payload that only looks installed.
void WriteBlock(std::uint32_t count) {
    const std::int32_t written = FileWrite(InstallState.PayloadHandle, InstallState.OutputBlock, count);
    if (written < 0) RaiseWriteError();
    if (static_cast<std::uint32_t>(written) != count) throw EInOutError(101);
}

[[gnu::noinline]] void WriteThroughBlock(const std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual) {
    InstallStateRecord& state = InstallState;
    if (ContinueFlag == 0) {
        Actual = 0;
        return;
    }
    const auto held = static_cast<std::uint32_t>(state.OutputPos - 1);
    if (Count == 0) {
        WriteBlock(held);
        return;
    }
    Count = std::min(Count, kAdapterBlockSize);
    if (held + Count > kAdapterBlockSize) {
        WriteBlock(held);
        state.WrittenTotal += static_cast<std::int32_t>(held);
        state.OutputPos = 1;
        UpdateProgressMeter(state.WrittenTotal, state.DecodedSize, false);
    }
    std::memcpy(state.OutputBlock + state.OutputPos - 1, Buffer, Count);
    state.OutputPos = static_cast<std::uint16_t>(state.OutputPos + Count);
    Actual = Count;
}

} // namespace

// The decoder asks for one byte per call: while the block holds one, a plain copy serves it.
void ReadArchive(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual) {
    InstallStateRecord& state = InstallState;
    if (ContinueFlag == 0 || Count != 1 || state.InputPos > state.InputCount) {
        ReadThroughBlock(Buffer, Count, Actual);
        return;
    }
    *Buffer = state.InputBlock[state.InputPos - 1];
    ++state.InputPos;
    Actual = 1;
    DrainMessageQueue();
}

// The decoder hands over one byte per call: while the block has room, a plain copy takes it.
void WritePayload(const std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual) {
    InstallStateRecord& state = InstallState;
    if (ContinueFlag == 0 || Count != 1 || state.OutputPos > kAdapterBlockSize) {
        WriteThroughBlock(Buffer, Count, Actual);
        return;
    }
    state.OutputBlock[state.OutputPos - 1] = *Buffer;
    ++state.OutputPos;
    Actual = 1;
}
