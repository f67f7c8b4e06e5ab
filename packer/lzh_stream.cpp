#include "packer/lzh_stream.h"

#include "packer/progress.h"
#include "payload/lzh_decoder.h"
#include "setup/continue_flag.h"

namespace {

// One decode at a time; the decoder's procedures have no context argument.
std::span<const std::uint8_t> gArchive;
std::uint64_t gRequested = 0;
std::vector<std::uint8_t>* gPayload = nullptr;
ProgressBar* gProgress = nullptr;

void ReadFromArchive(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    const std::uint64_t start = gRequested;
    gRequested += count;
    actual = 0;
    while (actual < count && start + actual < gArchive.size()) {
        buffer[actual] = gArchive[start + actual];
        ++actual;
    }
}

void WriteToPayload(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    gPayload->insert(gPayload->end(), buffer, buffer + count);
    actual = count;
    if ((gPayload->size() & 0xFFFF) == 0) gProgress->Update(gPayload->size());
}

} // namespace

bool DecodeStream(std::span<const std::uint8_t> archive, std::int32_t decodedSize, DecodedStream* decoded,
                  std::string* error) {
    if (decodedSize < 0) {
        *error = "negative decoded length " + std::to_string(decodedSize);
        return false;
    }
    std::vector<std::uint8_t> payload;
    payload.reserve(static_cast<std::size_t>(decodedSize) + 64);
    gArchive = archive;
    gRequested = 0;
    gPayload = &payload;
    ContinueFlag = 1;
    ProgressBar progress("decoding", static_cast<std::uint64_t>(decodedSize));
    gProgress = &progress;
    try {
        LzhDecode(decodedSize, ReadFromArchive, WriteToPayload);
    } catch (const Exception& failure) {
        gPayload = nullptr;
        gProgress = nullptr;
        *error = std::string(failure.ClassName()) + ": " + failure.Message();
        return false;
    }
    gPayload = nullptr;
    gProgress = nullptr;
    // A final copy may run past the length; the installer's payload is cut back the same way by the split.
    payload.resize(static_cast<std::size_t>(decodedSize));
    decoded->Bytes = std::move(payload);
    decoded->BytesRequested = gRequested;
    return true;
}

bool CheckArchiveConsumed(std::uint64_t archiveSize, std::uint64_t bytesRequested, std::string* error) {
    if (bytesRequested > archiveSize + 2) {
        *error = "the archive of " + std::to_string(archiveSize) +
                 " bytes ends before its stream does: a volume is missing or cut short";
        return false;
    }
    if (bytesRequested < archiveSize) {
        *error = "the archive holds " + std::to_string(archiveSize - bytesRequested) +
                 " bytes behind the end of its stream";
        return false;
    }
    return true;
}
