#pragma once
// Files by handle, as the decoding step and its adapters use them: a handle is a signed number that is
// greater than 0 when open and negative after a failed open, and reads and writes report the number of
// bytes moved or -1. The reason for a failure is the thread's last error, as for the file-system calls.
#include <cstdint>
#include <string>

using FileHandle = std::intptr_t;
struct FileIdentity;

enum class HandleMode { Read, Write, ReadWrite };
enum class HandleShare { None, Read, ReadWrite };

// Makes the file new (FsCreateNew), opened for reading and writing without sharing.
// `made` gets the new file's identity.
FileHandle FileCreate(const std::string& path, FileIdentity* made = nullptr);
// Opens an existing file, not emptied; with `made`, only when the name still stands for that file (FsOpenMade).
FileHandle FileOpen(const std::string& path, HandleMode mode, HandleShare share, const FileIdentity* made = nullptr);
std::int32_t FileRead(FileHandle handle, void* buffer, std::uint32_t count);
std::int32_t FileWrite(FileHandle handle, const void* buffer, std::uint32_t count);
// False when the close failed: what was written may not have reached the disk.
bool FileClose(FileHandle handle);

// True when a file, not a folder, of that name exists.
bool FileExists(const std::string& path);
