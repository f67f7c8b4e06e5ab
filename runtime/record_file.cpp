/*
 * Keeps a pending status for record files: a failing operation stores its code in IoStatus rather
 * than returning it, and the next call still runs. IoResult reads and clears that code, CheckIo
 * throws it as EInOutError, and IoOk hands it over as the thread's last error. Codes are the
 * platform's error codes, except 103 for a closed file, 100 for a short read and 101 for a full
 * disk or a short write. Every call reaches the platform through the Fs functions, so a test's
 * FileFault reaches these too.
 */
#include "runtime/record_file.h"

#include "runtime/exception.h"
#include "runtime/file_system.h"

// Zero means nothing is pending; a non-zero code stays until IoResult takes it, and a later
// failure replaces it.
int IoStatus = 0;

int IoResult() {
    const int status = IoStatus;
    IoStatus = 0;
    return status;
}

void CheckIo() {
    if (const int status = IoResult(); status != 0) throw EInOutError(status);
}

bool IoOk() {
    const int status = IoResult();
    // A status of zero also clears the last error, so the caller never reads a stale code after
    // success.
    SetLastError(static_cast<DWORD>(status));
    return status == 0;
}

void RaiseLastError() { throw EInOutError(static_cast<int>(GetLastError())); }

void RaiseWriteError() { throw EInOutError(WriteFailureStatus(GetLastError())); }

namespace {

// A closed file reports "File not open" (103), as the original run time did.
constexpr int kFileNotOpen = 103;

bool Ready(const RecordFile& file) {
    if (file.Handle == INVALID_HANDLE_VALUE) {
        IoStatus = kFileNotOpen;
        return false;
    }
    return true;
}

void Fail() { IoStatus = static_cast<int>(GetLastError()); }

DWORD ShareFlags(FileShare share) {
    switch (share) {
    case FileShare::None: return 0;
    case FileShare::Read: return FILE_SHARE_READ;
    case FileShare::ReadWrite: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
    return 0;
}

} // namespace

void OpenExisting(RecordFile& file, const std::string& path, FileAccess access, FileShare share) {
    const DWORD rights = access == FileAccess::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    file.Handle = FsOpen(path.c_str(), rights, ShareFlags(share));
    if (file.Handle == INVALID_HANDLE_VALUE) Fail();
}

void CreateNew(RecordFile& file, const std::string& path, FileShare share, FileIdentity* made) {
    file.Handle = FsCreateNew(path.c_str(), GENERIC_READ | GENERIC_WRITE, ShareFlags(share), made);
    if (file.Handle == INVALID_HANDLE_VALUE) Fail();
}

void ReadSome(RecordFile& file, void* buffer, std::uint32_t count, std::uint32_t* got) {
    *got = 0;
    if (!Ready(file)) return;
    DWORD read = 0;
    if (!FsRead(file.Handle, buffer, count, &read)) {
        Fail();
        return;
    }
    *got = read;
}

void ReadExact(RecordFile& file, void* buffer, std::uint32_t count) {
    std::uint32_t got = 0;
    ReadSome(file, buffer, count, &got);
    // A short read with no failure of its own becomes 100; asking 8 bytes when 5 remain gets 5 and
    // sets 100.
    if (IoStatus == 0 && got != count) IoStatus = 100;
}

// Both disk-full errors become 101, so callers see one code for a full disk; any other error
// passes through unchanged.
int WriteFailureStatus(unsigned long platformError) {
    if (platformError == ERROR_DISK_FULL || platformError == ERROR_HANDLE_DISK_FULL) return 101;
    return static_cast<int>(platformError);
}

void WriteExact(RecordFile& file, const void* buffer, std::uint32_t count) {
    if (!Ready(file)) return;
    DWORD written = 0;
    if (!FsWrite(file.Handle, buffer, count, &written)) {
        IoStatus = WriteFailureStatus(GetLastError());
        return;
    }
    if (written != count) IoStatus = 101;
}

void Seek(RecordFile& file, std::int32_t position) {
    if (!Ready(file)) return;
    // A negative position is refused by the platform with its own error code (131), reported as such.
    if (FsSeek(file.Handle, position, FILE_BEGIN) < 0) Fail();
}

std::int32_t FileSize(RecordFile& file) {
    if (!Ready(file)) return -1;
    const LONG size = FsSize(file.Handle);
    if (size < 0) Fail();
    return size;
}

bool Eof(RecordFile& file) {
    if (!Ready(file)) return true;
    const LONG size = FsSize(file.Handle);
    // When the size cannot be read, the seek is skipped and the size's error stays as the last
    // error for Fail.
    const LONG pos = size < 0 ? -1 : FsSeek(file.Handle, 0, FILE_CURRENT);
    if (pos < 0) {
        Fail();
        return true;
    }
    return pos >= size;
}

void Truncate(RecordFile& file) {
    if (!Ready(file)) return;
    if (!FsSetEnd(file.Handle)) Fail();
}

void Close(RecordFile& file) {
    if (!Ready(file)) return;
    if (!FsClose(file.Handle)) Fail();
    // Cleared even when the close fails, since FsClose closes the handle either way; a second
    // Close then reports 103 instead of closing again.
    file.Handle = INVALID_HANDLE_VALUE;
}

void Flush(RecordFile& file) {
    if (!Ready(file)) return;
    if (!FsFlush(file.Handle)) Fail();
}

RecordFile::~RecordFile() {
    // Closes a file left open without touching IoStatus, so nothing is reported.
    if (Handle != INVALID_HANDLE_VALUE) FsClose(Handle);
}
