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

namespace {

// Never through a link: the programs act on the names in their folders, never on what they point to.
HANDLE OpenName(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
    return CreateFileA(path, access, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool Facts(HANDLE file, FileFacts* facts) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) return false;
    facts->Identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    facts->Links = information.nNumberOfLinks;
    facts->Attributes = information.dwFileAttributes;
    return true;
}

// Closes the handle and leaves `error` as the last error; false, for a caller's return.
bool CloseFailing(HANDLE file, DWORD error) {
    CloseHandle(file);
    SetLastError(error);
    return false;
}

// A name opened to change its file's attributes. Wine opens a read-only file for FILE_WRITE_ATTRIBUTES as for
// writing, and refuses it to a user who is not root, though it lets a handle without that right change them (as its
// own SetFileAttributes does); Windows opens it as asked. So the handle is asked for the right first.
HANDLE OpenForAttributes(const char* path, DWORD access) {
    const HANDLE file = OpenName(path, access | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return file;
    return OpenName(path, access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS);
}

bool SetBasicAttributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{}; // zero times are left as they are
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

} // namespace

HANDLE FsOpen(const char* path, DWORD access, DWORD share) {
    if (Faulted(FileOp::Open, path)) return INVALID_HANDLE_VALUE;
    return OpenName(path, access, share, OPEN_EXISTING);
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
    if (Faulted(FileOp::SetAttributes, path)) return false;
    const HANDLE file = OpenForAttributes(path, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    FileFacts facts;
    if (!Facts(file, &facts)) return CloseFailing(file, GetLastError());
    if (!IsPlainFile(facts)) return CloseFailing(file, kNameInTheWay);
    if (!SetBasicAttributes(file, attributes)) return CloseFailing(file, GetLastError());
    CloseHandle(file);
    return true;
}

bool FsMove(const char* from, const char* to, DWORD flags) {
    return !Faulted(FileOp::Move, from) && MoveFileExA(from, to, flags);
}

bool FsDelete(const char* path) {
    if (Faulted(FileOp::Delete, path)) return false;
    if (DeleteFileA(path)) return true;
    const DWORD error = GetLastError();
    // The system refuses a folder, a link to one and a read-only file: each is looked at through its own handle.
    if (error != ERROR_ACCESS_DENIED) return false;
    const HANDLE name = OpenForAttributes(path, DELETE);
    if (name == INVALID_HANDLE_VALUE) {
        SetLastError(error);
        return false;
    }
    FileFacts facts;
    if (!Facts(name, &facts)) return CloseFailing(name, error);
    const bool folder = (facts.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (facts.Attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // A read-only file's attribute is the file's, shared by all its names: it is changed only for a file that has
    // no other name. A folder goes only when empty; a junction goes as itself, what it points to stays.
    if (!folder && !readOnly) return CloseFailing(name, error);
    if (!folder && facts.Links != 1) return CloseFailing(name, kNameInTheWay);
    if (!folder && !SetBasicAttributes(name, facts.Attributes & ~FILE_ATTRIBUTE_READONLY))
        return CloseFailing(name, GetLastError());
    FILE_DISPOSITION_INFO dispose{TRUE};
    if (!SetFileInformationByHandle(name, FileDispositionInfo, &dispose, sizeof dispose)) {
        // A folder that holds anything is not the programs' to empty.
        const DWORD refused = folder ? kNameInTheWay : GetLastError();
        if (readOnly) SetBasicAttributes(name, facts.Attributes);
        return CloseFailing(name, refused);
    }
    CloseHandle(name);
    return true;
}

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

bool FactsOf(const char* path, FileFacts* facts) {
    const HANDLE file = OpenName(path, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (!Facts(file, facts)) return CloseFailing(file, GetLastError());
    CloseHandle(file);
    return true;
}

} // namespace

bool FsSameFile(const char* a, const char* b, bool* same) {
    if (Faulted(FileOp::Query, a)) return false;
    FileFacts first, second;
    if (!FactsOf(a, &first) || !FactsOf(b, &second)) return false;
    *same = first.Identity == second.Identity;
    return true;
}

bool FsFacts(HANDLE file, FileFacts* facts) { return !Faulted(FileOp::Query) && Facts(file, facts); }

bool FsFactsOf(const char* path, FileFacts* facts) { return !Faulted(FileOp::Query, path) && FactsOf(path, facts); }

bool IsPlainFile(const FileFacts& facts) {
    return facts.Links == 1 &&
           (facts.Attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

HANDLE FsCreateNew(const char* path, DWORD access, DWORD share, FileIdentity* made) {
    if (!FsDelete(path) && GetLastError() != ERROR_FILE_NOT_FOUND) return INVALID_HANDLE_VALUE;
    if (Faulted(FileOp::Open, path)) return INVALID_HANDLE_VALUE;
    // CREATE_NEW: a name planted again since the delete makes this fail rather than open what it stands for.
    const HANDLE file = OpenName(path, access, share, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) SetLastError(kNameInTheWay);
        return INVALID_HANDLE_VALUE;
    }
    FileFacts facts;
    if (!Facts(file, &facts)) {
        CloseFailing(file, GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    // Another name given to the new file in the moment since its creation: the file is left to that name.
    if (!IsPlainFile(facts)) {
        CloseFailing(file, kNameInTheWay);
        return INVALID_HANDLE_VALUE;
    }
    if (made != nullptr) *made = facts.Identity;
    return file;
}

HANDLE FsOpenMade(const char* path, DWORD access, DWORD share, const FileIdentity& made) {
    const HANDLE file = FsOpen(path, access, share);
    if (file == INVALID_HANDLE_VALUE) return file;
    FileFacts facts;
    if (!FsFacts(file, &facts)) {
        CloseFailing(file, GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    if (!IsPlainFile(facts) || !(facts.Identity == made)) {
        CloseFailing(file, kNameInTheWay);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}
