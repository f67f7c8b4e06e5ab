#include "runtime/file_handle.h"

#include <windows.h>

namespace {

HANDLE AsHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

FileHandle FromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? FileHandle{-1} : reinterpret_cast<FileHandle>(handle);
}

} // namespace

FileHandle FileCreate(const std::string& path) {
    return FromHandle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

FileHandle FileOpen(const std::string& path, HandleMode mode, HandleShare share) {
    DWORD access = GENERIC_READ;
    if (mode == HandleMode::Write) access = GENERIC_WRITE;
    if (mode == HandleMode::ReadWrite) access = GENERIC_READ | GENERIC_WRITE;
    DWORD sharing = 0;
    if (share == HandleShare::Read) sharing = FILE_SHARE_READ;
    if (share == HandleShare::ReadWrite) sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    return FromHandle(
        CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::int32_t FileRead(FileHandle handle, void* buffer, std::uint32_t count) {
    DWORD read = 0;
    if (!ReadFile(AsHandle(handle), buffer, count, &read, nullptr)) return -1;
    return static_cast<std::int32_t>(read);
}

std::int32_t FileWrite(FileHandle handle, const void* buffer, std::uint32_t count) {
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle), buffer, count, &written, nullptr)) return -1;
    return static_cast<std::int32_t>(written);
}

void FileClose(FileHandle handle) { CloseHandle(AsHandle(handle)); }

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
