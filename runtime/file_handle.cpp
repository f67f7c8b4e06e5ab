/*
 * Maps the portable handle calls onto the Fs file-system layer. A Windows HANDLE travels as an
 * integer, a failed open becomes -1, and mode and share choices become access and sharing flags.
 */
#include "runtime/file_handle.h"

#include "runtime/file_system.h"

namespace {

HANDLE AsHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

FileHandle FromHandle(HANDLE handle) {
    // A failed open yields -1, the negative value that callers test for.
    return handle == INVALID_HANDLE_VALUE ? FileHandle{-1} : reinterpret_cast<FileHandle>(handle);
}

} // namespace

FileHandle FileCreate(const std::string& path, FileIdentity* made) {
    return FromHandle(FsCreateNew(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, made));
}

FileHandle FileOpen(const std::string& path, HandleMode mode, HandleShare share, const FileIdentity* made) {
    // HandleMode::Read, and any value not tested below, gives GENERIC_READ. Likewise
    // HandleShare::None gives no sharing.
    DWORD access = GENERIC_READ;
    if (mode == HandleMode::Write) access = GENERIC_WRITE;
    if (mode == HandleMode::ReadWrite) access = GENERIC_READ | GENERIC_WRITE;
    DWORD sharing = 0;
    if (share == HandleShare::Read) sharing = FILE_SHARE_READ;
    if (share == HandleShare::ReadWrite) sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    return FromHandle(made != nullptr ? FsOpenMade(path.c_str(), access, sharing, *made)
                                      : FsOpen(path.c_str(), access, sharing));
}

std::int32_t FileRead(FileHandle handle, void* buffer, std::uint32_t count) {
    DWORD read = 0;
    if (!FsRead(AsHandle(handle), buffer, count, &read)) return -1;
    return static_cast<std::int32_t>(read);
}

std::int32_t FileWrite(FileHandle handle, const void* buffer, std::uint32_t count) {
    DWORD written = 0;
    if (!FsWrite(AsHandle(handle), buffer, count, &written)) return -1;
    return static_cast<std::int32_t>(written);
}

bool FileClose(FileHandle handle) { return FsClose(AsHandle(handle)); }

bool FileExists(const std::string& path) {
    const DWORD attributes = FsAttributes(path.c_str());
    // A folder also has attributes, so the directory bit is tested. A missing path gives
    // INVALID_FILE_ATTRIBUTES and therefore false.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
