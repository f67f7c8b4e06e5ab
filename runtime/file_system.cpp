#include "runtime/file_system.h"

#include <cstddef>
#include <vector>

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

namespace {

// A position or size that a system call returned, as a LONG. Both calls fail with a value that is also a valid
// one, and clear the error on such a success, so only the error tells. No installer file reaches 2 GiB: beyond it
// a file is too large for the -1 convention.
LONG Within2GiB(DWORD value, DWORD high) {
    if (value == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
    if (high == 0 && value <= MAXLONG) return static_cast<LONG>(value);
    SetLastError(ERROR_FILE_TOO_LARGE);
    return -1;
}

} // namespace

LONG FsSeek(HANDLE file, LONG distance, DWORD method) {
    if (Faulted(FileOp::Seek)) return -1;
    return Within2GiB(SetFilePointer(file, distance, nullptr, method), 0);
}

LONG FsSize(HANDLE file) {
    if (Faulted(FileOp::Query)) return -1;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    return Within2GiB(size, high);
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

bool FsLink(const char* existing, const char* name) {
    return !Faulted(FileOp::Link, name) && CreateHardLinkA(name, existing, nullptr);
}

bool FsRenameOpen(HANDLE file, const char* from, const char* to, bool replace) {
    if (Faulted(FileOp::Move, from)) return false;
    const int units = MultiByteToWideChar(CP_ACP, 0, to, -1, nullptr, 0);
    if (units <= 1) return false;
    // The structure ends in the name's first character; the rest of the name follows it.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + static_cast<std::size_t>(units) * sizeof(WCHAR));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace;
    rename->FileNameLength = static_cast<DWORD>((units - 1) * sizeof(WCHAR));
    MultiByteToWideChar(CP_ACP, 0, to, -1, rename->FileName, units);
    return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()));
}

namespace {

bool ReadFileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* information) {
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, information);
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return known;
}

} // namespace

bool FsSameFile(const char* a, const char* b, bool* same) {
    if (Faulted(FileOp::Query, a)) return false;
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    if (!ReadFileIdentity(a, &first) || !ReadFileIdentity(b, &second)) return false;
    *same = first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
            first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
    return true;
}

bool FsFacts(HANDLE file, FileFacts* facts) {
    if (Faulted(FileOp::Query)) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) return false;
    facts->Identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    facts->Links = information.nNumberOfLinks;
    facts->Attributes = information.dwFileAttributes;
    return true;
}

bool IsPlainFile(const FileFacts& facts) {
    return facts.Links == 1 &&
           (facts.Attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}
