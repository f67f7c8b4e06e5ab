#pragma once
// The portable rules of the payload split: which catalogue names may be written and the copy of one stretch
// (where an entry goes and which existing files are kept: payload/file_placement.h). herdpack refuses by the same name rule that
// the installer skips by, so a product it packs is installed whole.
#include "runtime/code_page.h"

#include <cstdint>
#include <string>
#include <string_view>

// Why a name cannot stand as a file in the folder it is joined to.
enum class FileNameFault {
    None,
    Empty,
    DotName,           // "." or ".."
    NotPlain,          // a separator, drive or stream colon, wildcard, quote, pipe, angle bracket or control byte
    TrailingDotOrBlank, // Windows drops these, so the file would get another name
    DeviceName,        // CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$: a device in every folder
    ShortNameAlias,    // an 8.3 name with a "~" in its stem: it may be another file's short name
};

FileNameFault CheckFileName(std::string_view name, unsigned codePage = AnsiCodePage());

// A one-line English reason for a fault, for herdpack's errors ("" for None).
std::string_view DescribeFileNameFault(FileNameFault fault);

// A plain file name that names a file in the folder it is joined to, and nothing else.
inline bool IsBareFileName(std::string_view name) { return CheckFileName(name) == FileNameFault::None; }

// The name without the trailing dots and blanks that Windows drops when it opens a file.
std::string_view WithoutTrailingDotsAndBlanks(std::string_view name);

// The name as Windows resolves it when it opens a file: trailing dots and blanks dropped, letters in
// capitals. Two names that resolve alike name the same file.
std::string ResolvedFileName(std::string_view name);
inline bool SameFileName(std::string_view a, std::string_view b) { return ResolvedFileName(a) == ResolvedFileName(b); }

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
