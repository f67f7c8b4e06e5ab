#pragma once
// The portable rules of the payload split: which catalogue names may be written, where an entry goes,
// which existing files are kept, and the copy of one stretch.
#include <cstdint>
#include <string_view>

// A plain file name that names a file in the folder it is joined to, and nothing else: not empty, not "."
// or "..", free of "\", "/", ":" and NUL, and not a DOS device name.
bool IsBareFileName(std::string_view name);

// An existing file with one of these extensions (".LIB", ".DTP", any letter case) is never overwritten.
bool KeepsExistingFile(std::string_view name);

// A help file (".HLP", any letter case) goes to the "Help" folder under the Windows folder.
bool IsHelpFile(std::string_view name);

inline constexpr std::int32_t kSplitBlockSize = 2048;

// Copies size bytes in blocks: full blocks while S + 2048 < size, then one read of the rest. read(count)
// returns the number of bytes it placed in the block (0 or less for none); write(n) writes the first n.
// The copy ends early when a read yields nothing, so a payload shorter than the catalogue says cannot
// hang it; a negative size copies nothing.
template <class Read, class Write>
void CopyStretch(std::int32_t size, Read&& read, Write&& write) {
    std::int64_t copied = 0;
    while (copied + kSplitBlockSize < size) {
        const std::int32_t got = read(kSplitBlockSize);
        if (got <= 0) return;
        write(got);
        copied += got;
    }
    const std::int64_t rest = size - copied;
    if (rest <= 0) return;
    const std::int32_t got = read(static_cast<std::int32_t>(rest));
    if (got > 0) write(got);
}
