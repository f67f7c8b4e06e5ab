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

// Opens an existing file. A name is never followed: a reparse point (a symbolic link, a junction) is opened as
// itself, so the programs read, move and delete the names in their folders, never what someone linked them to.
HANDLE FsOpen(const char* path, DWORD access, DWORD share);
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
// Sets the attributes of the file under the name when the name is its only one and not a link (kNameInTheWay
// otherwise): what the programs change is theirs, never a file that someone linked into their folder.
bool FsSetAttributes(const char* path, DWORD attributes);
bool FsMove(const char* from, const char* to, DWORD flags);
// Removes the name, never what it stands for: a link goes, its target stays; an empty folder or a junction goes.
// A read-only file goes too when the name is its only one; a file that has other names keeps its attributes, and
// its name stays (kNameInTheWay).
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
// The same of the name's own file (a link is not followed).
bool FsFactsOf(const char* path, FileFacts* facts);
// A file that this program may trust as its own: one name only, and not a reparse point (a link to elsewhere).
bool IsPlainFile(const FileFacts& facts);

// The error of a name that stands for something this program did not make, or cannot make new: a link to another
// file, a folder, a file with other names. Retrying after the user removed it helps.
constexpr DWORD kNameInTheWay = ERROR_FILE_EXISTS;

// Makes a new file under the name: whatever stands there goes first (the name, FsDelete), then the file is created
// only if the name is still free, without following a reparse point, and checked through its handle before the
// caller writes a byte: one name, not a link. `made` gets its identity, for FsOpenMade. Nothing but a new file is
// ever written by the programs, so nothing planted under a name they use can make them write elsewhere.
HANDLE FsCreateNew(const char* path, DWORD access, DWORD share, FileIdentity* made);
// Opens a file that this program made, failing with kNameInTheWay when the name no longer stands for it alone.
HANDLE FsOpenMade(const char* path, DWORD access, DWORD share, const FileIdentity& made);
