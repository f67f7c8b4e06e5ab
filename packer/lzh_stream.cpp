/*
 * Decodes an LZH archive held in memory to a given length and then judges whether the stream
 * filled the archive exactly. DecodeStream leaves that judgement to CheckArchiveConsumed, to which
 * it passes the count of archive bytes the decoder requested.
 */
#include "packer/lzh_stream.h"

#include "packer/progress.h"
#include "payload/lzh_buffer_decoder.h"
#include "payload/payload_check.h"

bool DecodeStream(std::span<const std::uint8_t> archive, std::int32_t decodedSize, DecodedStream* decoded,
                  std::string* error) {
    // The length is signed, and a negative one is refused before any decoding starts.
    if (decodedSize < 0) {
        *error = "negative decoded length " + std::to_string(decodedSize);
        return false;
    }
    // The decoder reads the archive at the pace it writes the payload: the share read is the share done.
    ProgressBar progress("decoding", archive.size());
    LzhBufferDecode result =
        LzhDecodeBuffer(archive, decodedSize, [&progress](std::uint64_t read) { progress.Update(read); });
    decoded->Bytes = std::move(result.Payload);
    decoded->BytesRequested = result.BytesRequested;
    return true;
}

bool CheckArchiveConsumed(std::uint64_t archiveSize, std::uint64_t bytesRequested, std::string* error) {
    // A 1000-byte archive whose decoder asked for more than 1000 bytes plus the allowed read-ahead
    // ran out of data partway through the stream.
    if (bytesRequested > archiveSize + kReadsPastEndOfCompleteStream) {
        *error = "the archive of " + std::to_string(archiveSize) +
                 " bytes ends before its stream does: a volume is missing or cut short";
        return false;
    }
    // If the decoder asked for 995 of 1000 bytes, this reports 5 trailing bytes.
    if (bytesRequested < archiveSize) {
        *error = "the archive holds " + std::to_string(archiveSize - bytesRequested) +
                 " bytes behind the end of its stream";
        return false;
    }
    return true;
}
