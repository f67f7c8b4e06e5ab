// The decoder's stream adapters over real files: block reads and writes, 1-based positions, one queue drain
// per delivering request and none at the archive's end, the meter at full-block writes, the count-0 flush
// and cancellation.
#include "payload/stream_adapters.h"
#include "runtime/exception.h"
#include "runtime/file_handle.h"
#include "setup/install_state.h"
#include "tests/win/scratch_path.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr UINT kProbe = WM_APP + 17;

Bytes Sample(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

std::string TempPath(const char* name) {
    return ScratchPath("herd_adapters") + "_" + name;
}

// A thread message that only a drain removes: its presence tells whether the queue was drained.
void PostProbe() { PostThreadMessageA(GetCurrentThreadId(), kProbe, 0, 0); }
bool ProbeDrained() {
    MSG message;
    const bool pending = PeekMessageA(&message, nullptr, kProbe, kProbe, PM_REMOVE) != 0;
    return !pending;
}

class StreamAdapters : public testing::Test {
protected:
    void SetUp() override {
        saved_ = {InstallState.InputBlock, InstallState.OutputBlock};
        InstallState.InputBlock = input_.data();
        InstallState.OutputBlock = output_.data();
        InstallState.InputPos = 1;
        InstallState.InputCount = 0;
        InstallState.OutputPos = 1;
        InstallState.WrittenTotal = 0;
        InstallState.ReadsPastEnd = 0;
        InstallState.ProgressMeter.LastDrawnPercent = -1;
        InstallState.ProgressMeter.CurrentPercent = 0;
        ContinueFlag = 1;
        // The meter draws into no device context here; its record still shows what it computed.
        InstallState.ProgressMeter.MeterDc = nullptr;
        ProbeDrained();
    }

    void TearDown() override {
        if (InstallState.ArchiveHandle > 0) FileClose(InstallState.ArchiveHandle);
        if (InstallState.PayloadHandle > 0) FileClose(InstallState.PayloadHandle);
        InstallState.ArchiveHandle = 0;
        InstallState.PayloadHandle = 0;
        InstallState.InputBlock = saved_.first;
        InstallState.OutputBlock = saved_.second;
        ContinueFlag = 0;
        DeleteFileA(archivePath_.c_str());
        DeleteFileA(payloadPath_.c_str());
    }

    void OpenArchive(const Bytes& bytes) {
        const FileHandle file = FileCreate(archivePath_);
        ASSERT_GT(file, 0);
        if (!bytes.empty()) FileWrite(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        FileClose(file);
        InstallState.ArchiveHandle = FileOpen(archivePath_, HandleMode::Read, HandleShare::None);
        ASSERT_GT(InstallState.ArchiveHandle, 0);
    }

    void CreatePayload() {
        InstallState.PayloadHandle = FileCreate(payloadPath_);
        ASSERT_GT(InstallState.PayloadHandle, 0);
    }

    Bytes PayloadOnDisk() {
        FileClose(InstallState.PayloadHandle);
        InstallState.PayloadHandle = 0;
        Bytes bytes(1 << 16);
        const FileHandle file = FileOpen(payloadPath_, HandleMode::Read, HandleShare::ReadWrite);
        const std::int32_t got = FileRead(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        FileClose(file);
        bytes.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
        return bytes;
    }

    std::vector<std::uint8_t> input_ = std::vector<std::uint8_t>(2064);
    std::vector<std::uint8_t> output_ = std::vector<std::uint8_t>(2064);
    std::pair<std::uint8_t*, std::uint8_t*> saved_;
    std::string archivePath_ = TempPath("archive");
    std::string payloadPath_ = TempPath("payload");
};

// The decoder's way: one byte per request, to the end of the archive and two requests past it.
TEST_F(StreamAdapters, OneByteRequestsDeliverTheArchiveAndDrainOncePerByte) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2048}, std::size_t{2049},
                                   std::size_t{5000}}) {
        SetUp();
        const Bytes archive = Sample(size, static_cast<std::uint32_t>(size));
        OpenArchive(archive);
        Bytes delivered;
        int drains = 0;
        for (std::size_t request = 0; request < size + 2; ++request) {
            PostProbe();
            std::uint8_t byte = 0;
            std::uint16_t actual = 99;
            ReadArchive(&byte, 1, actual);
            const bool drained = ProbeDrained();
            drains += drained ? 1 : 0;
            if (request < size) {
                ASSERT_EQ(actual, 1) << size << " request " << request;
                delivered.push_back(byte);
            } else {
                EXPECT_EQ(actual, 0) << size << " request " << request;
                EXPECT_FALSE(drained) << "no drain at the end of the archive";
            }
            // The first request reads a whole block: position 2 of up to 2048 valid bytes.
            if (request == 0 && size > 0) {
                EXPECT_EQ(InstallState.InputCount, static_cast<std::int32_t>(std::min<std::size_t>(size, 2048)));
                EXPECT_EQ(InstallState.InputPos, 2);
            }
        }
        EXPECT_EQ(delivered, archive) << size;
        EXPECT_EQ(drains, static_cast<int>(size)) << size;
        TearDown();
    }
}

TEST_F(StreamAdapters, RequestsAcrossTheBlockEndNeitherSkipNorRepeat) {
    const Bytes archive = Sample(5000, 7);
    OpenArchive(archive);
    Bytes delivered;
    // 2000 from the first block, then 100 that straddle its end (48 left over, 52 read behind them), and so
    // on in uneven steps until the archive runs out mid-request.
    for (const std::uint16_t count : {std::uint16_t{2000}, std::uint16_t{100}, std::uint16_t{2047},
                                      std::uint16_t{700}, std::uint16_t{2048}}) {
        Bytes buffer(count);
        std::uint16_t actual = 0;
        ReadArchive(buffer.data(), count, actual);
        delivered.insert(delivered.end(), buffer.begin(), buffer.begin() + actual);
    }
    EXPECT_EQ(delivered, archive);
    std::uint8_t byte = 0;
    std::uint16_t actual = 99;
    ReadArchive(&byte, 1, actual);
    EXPECT_EQ(actual, 0);
}

// A read that fails (here: an archive handle open for writing only) is an I/O error, not the archive's end:
// decoding on would write zero bits out to the decoded size.
TEST_F(StreamAdapters, AFailedReadIsAFatalIoError) {
    OpenArchive(Sample(100, 1));
    FileClose(InstallState.ArchiveHandle);
    InstallState.ArchiveHandle = FileOpen(archivePath_, HandleMode::Write, HandleShare::None);
    ASSERT_GT(InstallState.ArchiveHandle, 0);
    PostProbe();
    std::uint8_t byte = 0;
    std::uint16_t actual = 99;
    try {
        ReadArchive(&byte, 1, actual);
        ADD_FAILURE() << "the failed read must reach the fatal report";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), ERROR_ACCESS_DENIED);
    }
    EXPECT_FALSE(ProbeDrained());
}

// A complete stream is read at most two bytes past its end; the third request means the archive was cut short,
// and the adapter stops the decoding as a cancel would.
TEST_F(StreamAdapters, TheThirdRequestPastTheEndStopsTheDecoding) {
    OpenArchive(Sample(10, 5));
    for (int request = 1; request <= 12; ++request) {
        std::uint8_t byte = 0;
        std::uint16_t actual = 99;
        ReadArchive(&byte, 1, actual);
        EXPECT_EQ(actual, request <= 10 ? 1 : 0) << request;
    }
    EXPECT_EQ(InstallState.ReadsPastEnd, 2);
    EXPECT_EQ(ContinueFlag, 1) << "two requests past the end are a complete stream's";
    std::uint8_t byte = 0;
    std::uint16_t actual = 99;
    ReadArchive(&byte, 1, actual);
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(InstallState.ReadsPastEnd, 3);
    EXPECT_EQ(ContinueFlag, 0);
}

// A block write that fails (here: a payload handle open for reading only) is never passed over: it raises the
// fatal I/O error, for the full-block writes and the final flush alike.
TEST_F(StreamAdapters, AFailedBlockWriteIsFatal) {
    for (const std::size_t size : {std::size_t{2049}, std::size_t{10}}) {
        SetUp();
        CreatePayload();
        FileClose(InstallState.PayloadHandle);
        InstallState.PayloadHandle = FileOpen(payloadPath_, HandleMode::Read, HandleShare::None);
        ASSERT_GT(InstallState.PayloadHandle, 0);
        InstallState.DecodedSize = static_cast<std::int32_t>(size);
        const Bytes payload = Sample(size, 9);
        const auto writeAllAndFlush = [&] {
            for (const std::uint8_t byte : payload) {
                std::uint16_t actual = 0;
                WritePayload(&byte, 1, actual);
            }
            std::uint16_t unused = 0;
            WritePayload(nullptr, 0, unused);
        };
        try {
            writeAllAndFlush();
            ADD_FAILURE() << size << ": the failed write went unnoticed";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), 5) << size;
        }
        EXPECT_EQ(InstallState.WrittenTotal, 0) << size;
        TearDown();
    }
}

TEST_F(StreamAdapters, WritesFullBlocksWithTheMeterAndFlushesTheRest) {
    struct Case {
        std::size_t Size;
        std::int32_t WrittenByBlocks; // before the flush
        std::int32_t Percent;         // the meter after the last full-block write (0: never updated)
    };
    const std::vector<Case> cases{{0, 0, 0}, {2048, 0, 0}, {2049, 2048, 100}, {4096, 2048, 50}, {5000, 4096, 82}};
    for (const Case& c : cases) {
        SetUp();
        CreatePayload();
        InstallState.DecodedSize = static_cast<std::int32_t>(c.Size);
        const Bytes payload = Sample(c.Size, 3);
        for (const std::uint8_t byte : payload) {
            std::uint16_t actual = 0;
            WritePayload(&byte, 1, actual);
            ASSERT_EQ(actual, 1);
        }
        EXPECT_EQ(InstallState.WrittenTotal, c.WrittenByBlocks) << c.Size;
        EXPECT_EQ(InstallState.ProgressMeter.CurrentPercent, c.Percent) << c.Size;
        EXPECT_EQ(InstallState.ProgressMeter.LastDrawnPercent, c.WrittenByBlocks ? c.Percent : -1) << c.Size;

        std::uint16_t untouched = 1234;
        WritePayload(nullptr, 0, untouched);
        EXPECT_EQ(untouched, 1234) << "the flush leaves Actual unset";
        EXPECT_EQ(InstallState.WrittenTotal, c.WrittenByBlocks) << "the flush is not counted";
        EXPECT_EQ(InstallState.ProgressMeter.CurrentPercent, c.Percent) << "the flush does not move the meter";
        EXPECT_EQ(PayloadOnDisk(), payload) << c.Size;
        TearDown();
    }
}

TEST_F(StreamAdapters, CancellationStopsBothAdapters) {
    OpenArchive(Sample(3000, 11));
    CreatePayload();
    InstallState.DecodedSize = 3000;
    const Bytes payload = Sample(3000, 12);
    for (std::size_t i = 0; i < 2500; ++i) {
        std::uint16_t actual = 0;
        WritePayload(&payload[i], 1, actual);
        std::uint8_t byte = 0;
        ReadArchive(&byte, 1, actual);
    }
    ContinueFlag = 0;
    const auto inputPos = InstallState.InputPos;
    const auto outputPos = InstallState.OutputPos;

    PostProbe();
    std::uint8_t byte = 0;
    std::uint16_t actual = 99;
    ReadArchive(&byte, 1, actual);
    EXPECT_EQ(actual, 0);
    EXPECT_FALSE(ProbeDrained()) << "a refused request does not drain";
    EXPECT_EQ(InstallState.InputPos, inputPos);

    actual = 99;
    WritePayload(&payload[2500], 1, actual);
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(InstallState.OutputPos, outputPos);
    // No flush after a cancellation: the file holds only the block written before it.
    EXPECT_EQ(PayloadOnDisk(), Bytes(payload.begin(), payload.begin() + 2048));
}

} // namespace
