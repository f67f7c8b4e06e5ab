#include "runtime/file_system.h"

FileFaultHook FileFault = nullptr;

namespace {

bool Faulted(FileOp op, const char* path = nullptr) {
    if (FileFault == nullptr) return false;
    const DWORD error = FileFault(op, path);
    if (error == 0) return false;
    SetLastError(error);
    return true;
}

} // namespace

HANDLE FsOpen(const char* path, DWORD access, DWORD share, DWORD disposition) {
    if (Faulted(FileOp::Open, path)) return INVALID_HANDLE_VALUE;
    return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool FsRead(HANDLE file, void* buffer, DWORD count, DWORD* done) {
    *done = 0;
    return !Faulted(FileOp::Read) && ReadFile(file, buffer, count, done, nullptr);
}

bool FsWrite(HANDLE file, const void* buffer, DWORD count, DWORD* done) {
    *done = 0;
    return !Faulted(FileOp::Write) && WriteFile(file, buffer, count, done, nullptr);
}

DWORD FsSeek(HANDLE file, LONG distance, DWORD method) {
    if (Faulted(FileOp::Seek)) return INVALID_SET_FILE_POINTER;
    return SetFilePointer(file, distance, nullptr, method);
}

DWORD FsSize(HANDLE file) {
    if (Faulted(FileOp::Query)) return INVALID_FILE_SIZE;
    return GetFileSize(file, nullptr);
}

bool FsSetEnd(HANDLE file) { return !Faulted(FileOp::SetEnd) && SetEndOfFile(file); }

bool FsFlush(HANDLE file) { return !Faulted(FileOp::Flush) && FlushFileBuffers(file); }

bool FsClose(HANDLE file) {
    if (!Faulted(FileOp::Close)) return CloseHandle(file);
    // The handle goes all the same; the caller sees the fault's error.
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return false;
}

DWORD FsAttributes(const char* path) {
    if (Faulted(FileOp::Query, path)) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesA(path);
}

bool FsSetAttributes(const char* path, DWORD attributes) {
    return !Faulted(FileOp::SetAttributes, path) && SetFileAttributesA(path, attributes);
}

bool FsMove(const char* from, const char* to, DWORD flags) {
    return !Faulted(FileOp::Move, from) && MoveFileExA(from, to, flags);
}

bool FsDelete(const char* path) { return !Faulted(FileOp::Delete, path) && DeleteFileA(path); }
