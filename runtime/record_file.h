#pragma once
// Files of 1-byte records with an I/O status, as the installer's file steps expect them: every operation
// leaves its outcome in IoStatus, and the caller either tests it (IoResult) or lets CheckIo raise the
// fatal EInOutError.
#include "runtime/file_system.h"

#include <windows.h>

#include <cstdint>
#include <string>

// A file still open when its record goes (a fatal error unwinding past it) is closed without a status: whatever
// runs next, the roll-back of the installation above all, must be able to move or delete it.
struct RecordFile {
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();
    HANDLE Handle = INVALID_HANDLE_VALUE;
};

enum class FileAccess { Read, ReadWrite };
enum class FileShare { None, Read, ReadWrite };

// The pending status of the last failed operation: 0, a platform error code, 100 (short read) or
// 101 (short write). A failure stays pending until it is tested; a later success does not clear it.
extern int IoStatus;

// Returns the pending status and clears it.
int IoResult();
// Raises EInOutError for a pending status (and clears it).
void CheckIo();
// Tests the pending status (and clears it) in the file-system calls' convention: false, with the status as the
// thread's last error, when an operation failed.
bool IoOk();

void OpenExisting(RecordFile& file, const std::string& path, FileAccess access, FileShare share);
// Makes the file new for reading and writing (FsCreateNew): whatever stood under the name goes, and nothing it
// pointed to is written. `made` gets the new file's identity.
void CreateNew(RecordFile& file, const std::string& path, FileShare share, FileIdentity* made = nullptr);
// Reads up to count bytes; *got receives the number read. Reaching the end is not a failure.
void ReadSome(RecordFile& file, void* buffer, std::uint32_t count, std::uint32_t* got);
// Reads exactly count bytes; fewer is status 100.
void ReadExact(RecordFile& file, void* buffer, std::uint32_t count);
// Writes exactly count bytes; fewer is status 101, and so is a write refused because the disk is full.
void WriteExact(RecordFile& file, const void* buffer, std::uint32_t count);
// The status of a failed write with that platform error: a full disk is 101 ("Disk full") whether the platform
// wrote fewer bytes or refused the write.
int WriteFailureStatus(unsigned long platformError);
// The fatal I/O error for the platform's last error, and for a write that failed with it.
[[noreturn]] void RaiseLastError();
[[noreturn]] void RaiseWriteError();
void Seek(RecordFile& file, std::int32_t position);
std::int32_t FileSize(RecordFile& file);
bool Eof(RecordFile& file);
// Cuts the file at its current position.
void Truncate(RecordFile& file);
void Close(RecordFile& file);
// Writes what the system still holds of the file through to the disk.
void Flush(RecordFile& file);
