#pragma once
// The one place where the installer's file operations reach the platform. Everything that opens, reads, writes,
// moves or deletes a file on the installation's behalf comes through here, so that a test can make any one of
// them fail (FileFault) the way a full disk, a virus scanner or a pulled cable would.
//
// One error convention for every call here and for the handle calls built on them (file_handle.h): a failure
// shows in the return value alone (false, INVALID_HANDLE_VALUE, INVALID_FILE_ATTRIBUTES, or -1 for a count, a
// position or a size) and leaves the platform's error code as the thread's last error, to be read before any
// other call. A helper that makes further calls after a failure restores the first failure's code before it
// returns. Record files (record_file.h) keep their own pending status instead; IoOk hands it over in this
// convention.
#include <windows.h>

enum class FileOp : unsigned char {
    Open, Read, Write, Seek, SetEnd, Flush, Close, Query, SetAttributes, Move, Delete, Link
};

// Asked before every operation when set; a non-zero platform error code makes the operation fail with that
// code (a close still closes: a handle must never be left open by a test's fault). `path` is null for the
// operations on a handle. Never set in a shipped program.
using FileFaultHook = DWORD (*)(FileOp op, const char* path);
extern FileFaultHook FileFault;

HANDLE FsOpen(const char* path, DWORD access, DWORD share, DWORD disposition);
bool FsRead(HANDLE file, void* buffer, DWORD count, DWORD* done);
bool FsWrite(HANDLE file, const void* buffer, DWORD count, DWORD* done);
// The new position, or -1.
LONG FsSeek(HANDLE file, LONG distance, DWORD method);
// The size, or -1; a file of 2 GiB or more, which no installer file is, fails as too large.
LONG FsSize(HANDLE file);
bool FsSetEnd(HANDLE file);
bool FsFlush(HANDLE file);
bool FsClose(HANDLE file);
// INVALID_FILE_ATTRIBUTES with the error set when the name cannot be queried.
DWORD FsAttributes(const char* path);
bool FsSetAttributes(const char* path, DWORD attributes);
bool FsMove(const char* from, const char* to, DWORD flags);
bool FsDelete(const char* path);
// A second name for an existing file. Fails on volumes without hard links (FAT) with the system's error.
bool FsLink(const char* existing, const char* name);
// Gives the file open through `file` (opened with DELETE access) the name `to`, replacing what has that name when
// `replace` says so. `from` is the file's name, for the fault hook. Renaming through the handle renames exactly
// the file this program checked: nothing can be swapped in under its name meanwhile.
bool FsRenameOpen(HANDLE file, const char* from, const char* to, bool replace);
// Whether both names are one file (two names of it, as FsLink makes), in *same.
bool FsSameFile(const char* a, const char* b, bool* same);

// What makes a file itself whatever names it has: its volume and its index there. Recorded when a program makes a
// file, and compared through a handle before the program trusts that a name still stands for that file.
struct FileIdentity {
    DWORD Volume = 0;
    DWORD IndexHigh = 0;
    DWORD IndexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What the system says of the file open through `file`: its identity, how many names it has, its attributes.
struct FileFacts {
    FileIdentity Identity;
    DWORD Links = 0;
    DWORD Attributes = 0;
};
bool FsFacts(HANDLE file, FileFacts* facts);
// A file that this program may trust as its own: one name only, and not a reparse point (a link to elsewhere).
bool IsPlainFile(const FileFacts& facts);
