#pragma once
// The decoder's byte source and sink over the joined archive and the decoded payload. They keep their
// files, blocks and positions in InstallState (ArchiveHandle, InputBlock, InputPos, InputCount;
// PayloadHandle, OutputBlock, OutputPos, WrittenTotal), because the decoder calls them without a context.
#include <cstdint>

// The bytes of one block that the adapters use (the blocks themselves are a little larger).
inline constexpr std::uint16_t kAdapterBlockSize = 2048;

// Delivers up to Count archive bytes (at most one block); drains the message queue after every request
// that delivered bytes. Actual 0 at the end of the archive or once ContinueFlag is 0.
void ReadArchive(std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);

// Gathers Count decoded bytes (at most one block), writing the block out when they do not fit and then
// updating the progress meter. Count 0 writes out what the block holds and leaves Actual unset.
void WritePayload(const std::uint8_t* Buffer, std::uint16_t Count, std::uint16_t& Actual);
