// The run-time layer's files on the real platform: record files with their I/O status, and files by handle.
#include "runtime/exception.h"
#include "runtime/file_handle.h"
#include "runtime/file_system.h"
#include "runtime/record_file.h"
#include "tests/win/scratch_path.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

class TempFolder : public testing::Test {
protected:
    void SetUp() override {
        Folder_ = ScratchPath("herd-runtime") + "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(Folder_.c_str(), nullptr);
        IoResult(); // no status left over from an earlier test
    }
    // RemoveDirectoryA removes only an empty folder, so the folder goes only when nothing but
    // these two names was left in it.
    void TearDown() override {
        for (const char* name : {"data.bin", "other.bin"}) DeleteFileA(Path(name).c_str());
        RemoveDirectoryA(Folder_.c_str());
    }
    // Every file a test touches is named through Path, so it lands in this test's own folder.
    std::string Path(const std::string& name) const { return Folder_ + "\\" + name; }
    // CREATE_ALWAYS replaces any file already under the name. ASSERT_NE inside a void helper
    // returns only from the helper, so the calling test goes on after a failed create.
    void WriteBytes(const std::string& name, const std::string& bytes) const {
        HANDLE file = CreateFileA(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    std::string Folder_;
};

using RecordFileTest = TempFolder;
using FileHandleTest = TempFolder;

// Status 2 is the platform's file-not-found code. It is left pending in the global IoStatus and
// not raised until CheckIo is called.
TEST_F(RecordFileTest, OpeningAMissingFileLeavesStatus2AndCheckIoRaisesFileNotFound) {
    RecordFile file;
    // OpenExisting reports failure only through IoStatus and leaves the record's Handle at
    // INVALID_HANDLE_VALUE.
    OpenExisting(file, Path("missing.bin"), FileAccess::Read, FileShare::Read);
    EXPECT_EQ(file.Handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(IoStatus, 2);
    try {
        CheckIo();
        FAIL() << "CheckIo raised nothing";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), 2);
        EXPECT_STREQ(error.what(), "File not found");
    }
    EXPECT_EQ(IoResult(), 0) << "CheckIo clears the status it raised";
}

// A missing folder in the path gives 3, the platform's path-not-found, rather than the 2 of a
// missing file.
TEST_F(RecordFileTest, OpeningInAMissingFolderIsStatus3) {
    RecordFile file;
    OpenExisting(file, Path("no-such-folder\\data.bin"), FileAccess::Read, FileShare::Read);
    EXPECT_EQ(IoResult(), 3);
}

// IoOk both tests and clears the pending status, copying it into the thread's last error. After a
// failed open GetLastError gives 2, and the next successful calls leave IoOk true.
TEST_F(RecordFileTest, IoOkHandsThePendingStatusOverAsTheLastError) {
    RecordFile file;
    OpenExisting(file, Path("missing.bin"), FileAccess::Read, FileShare::Read);
    EXPECT_FALSE(IoOk());
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_EQ(IoResult(), 0) << "IoOk clears what it tested";
    CreateNew(file, Path("made.bin"), FileShare::Read);
    EXPECT_TRUE(IoOk());
    Close(file);
    EXPECT_TRUE(IoOk());
}

// ReadExact asks for 5 bytes of a 3-byte file. The 3 that exist still reach the buffer, and the
// shortfall becomes status 100.
TEST_F(RecordFileTest, ShortReadIsStatus100AndTheStatusStaysUntilTested) {
    WriteBytes("data.bin", "abc");
    RecordFile file;
    OpenExisting(file, Path("data.bin"), FileAccess::Read, FileShare::Read);
    ASSERT_EQ(IoResult(), 0);
    char buffer[8] = {};
    ReadExact(file, buffer, 5);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    Seek(file, 0); // a later success does not clear a pending failure
    // IoResult returns the pending status and clears it, so the second call gives 0.
    EXPECT_EQ(IoResult(), 100);
    EXPECT_EQ(IoResult(), 0);

    // Preset to 99 so that the check proves ReadSome wrote the count.
    std::uint32_t got = 99;
    ReadSome(file, buffer, 8, &got); // reaching the end is no failure for a plain read
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(IoResult(), 0);
    Close(file);
}

// Writing 10 bytes leaves the position at 10, equal to the size, so Eof is true. Seeking to 4 and
// reading 2 moves it to 6, where Truncate cuts.
TEST_F(RecordFileTest, SeekSizeEofAndTruncateWorkOnTheOpenFile) {
    RecordFile file;
    CreateNew(file, Path("data.bin"), FileShare::None);
    ASSERT_EQ(IoResult(), 0);
    WriteExact(file, "0123456789", 10);
    EXPECT_EQ(FileSize(file), 10);
    EXPECT_TRUE(Eof(file));

    Seek(file, 4);
    EXPECT_FALSE(Eof(file));
    char buffer[2] = {};
    ReadExact(file, buffer, 2);
    EXPECT_EQ(std::string(buffer, 2), "45");

    Truncate(file); // cuts at the current position, 6
    EXPECT_EQ(FileSize(file), 6);
    EXPECT_TRUE(Eof(file));
    EXPECT_EQ(IoResult(), 0);
    Close(file);

    CreateNew(file, Path("data.bin"), FileShare::None); // creating again empties it
    EXPECT_EQ(FileSize(file), 0);
    Close(file);
    EXPECT_EQ(IoResult(), 0);
}

// 0x80000000 is 2147483648 bytes, one more than a signed 32-bit count holds; taken as such it
// would read as -2147483648. FileSize gives -1 instead and leaves ERROR_FILE_TOO_LARGE as the
// status.
TEST_F(RecordFileTest, AFileOf2GiBIsTooLargeRatherThanANegativeSize) {
    // Sparse where the file system allows it: only the length is written.
    const std::string path = Path("large.bin");
    HANDLE large = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(large, INVALID_HANDLE_VALUE);
    LARGE_INTEGER length{};
    length.QuadPart = 0x80000000LL;
    // The result is kept in made and checked only after CloseHandle, so the handle is closed even
    // when the length could not be set.
    const bool made = SetFilePointerEx(large, length, nullptr, FILE_BEGIN) && SetEndOfFile(large);
    CloseHandle(large);
    ASSERT_TRUE(made);
    RecordFile file;
    OpenExisting(file, path, FileAccess::Read, FileShare::Read);
    ASSERT_EQ(IoResult(), 0);
    EXPECT_EQ(FileSize(file), -1);
    EXPECT_EQ(IoResult(), ERROR_FILE_TOO_LARGE);
    Close(file);
    // TearDown deletes only data.bin and other.bin, so this name is removed here.
    DeleteFileA(path.c_str());
}

// A default RecordFile is closed. Both the read and the Close give 103; the IoResult between them
// clears the first.
TEST_F(RecordFileTest, OperationsOnAClosedFileAreStatus103) {
    RecordFile file;
    char byte = 0;
    ReadExact(file, &byte, 1);
    EXPECT_EQ(IoResult(), 103);
    Close(file);
    EXPECT_EQ(IoResult(), 103);
}

// FileShare::None on the first open lets no later open share the file, whatever sharing the second
// one asks for.
TEST_F(RecordFileTest, ASecondOpenAgainstAnExclusiveOneIsDenied) {
    RecordFile first;
    CreateNew(first, Path("data.bin"), FileShare::None);
    ASSERT_EQ(IoResult(), 0);
    RecordFile second;
    OpenExisting(second, Path("data.bin"), FileAccess::Read, FileShare::ReadWrite);
    EXPECT_EQ(IoResult(), 32) << "sharing violation, reported as the platform's code";
    Close(first);
}

// FileOpen and FileCreate return a positive FileHandle or a negative value. FileRead returns the
// count of bytes moved, and FileWrite returns -1 when refused.
TEST_F(FileHandleTest, HandlesArePositiveWhenOpenAndNegativeOnFailure) {
    EXPECT_LT(FileOpen(Path("missing.bin"), HandleMode::Read, HandleShare::Read), 0);

    const FileHandle created = FileCreate(Path("data.bin"));
    ASSERT_GT(created, 0);
    EXPECT_EQ(FileWrite(created, "hello", 5), 5);
    FileClose(created);

    const FileHandle reader = FileOpen(Path("data.bin"), HandleMode::Read, HandleShare::Read);
    ASSERT_GT(reader, 0);
    char buffer[16] = {};
    EXPECT_EQ(FileRead(reader, buffer, sizeof buffer), 5);
    EXPECT_EQ(FileRead(reader, buffer, sizeof buffer), 0) << "at the end a read moves nothing";
    EXPECT_EQ(FileWrite(reader, "x", 1), -1) << "a read-only handle refuses writes";
    FileClose(reader);
}

// FileExists must tell a file from a folder, since both are names that exist.
TEST_F(FileHandleTest, FileExistsIsTrueForFilesOnly) {
    WriteBytes("data.bin", "x");
    EXPECT_TRUE(FileExists(Path("data.bin")));
    EXPECT_FALSE(FileExists(Path("other.bin")));
    EXPECT_FALSE(FileExists(Folder_)) << "a folder is not a file";
}

} // namespace

// ---- files made new in a folder that someone else may write ----

class MadeNewTest : public TempFolder {
protected:
    // The attributes are reset first because DeleteFileA fails on a read-only file.
    // RemoveDirectoryA covers the case where made.bin is a folder, and the base TearDown then
    // removes the test folder.
    void TearDown() override {
        for (const char* name : {"victim.bin", "made.bin"}) {
            SetFileAttributesA(Path(name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(Path(name).c_str());
        }
        RemoveDirectoryA(Path("made.bin").c_str());
        TempFolder::TearDown();
    }
    // Reads at most 256 bytes. If the open fails, ReadFile fails as well, read stays 0, and the
    // result is empty.
    std::string ReadBytes(const std::string& name) const {
        HANDLE file = CreateFileA(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        char buffer[256] = {};
        DWORD read = 0;
        ReadFile(file, buffer, sizeof buffer, &read, nullptr);
        CloseHandle(file);
        return std::string(buffer, read);
    }
};

// Whatever stood under the name, the new file is a plain one of its own, and a file that the name stood for keeps
// its bytes and attributes; what cannot be cleared as a name alone is refused, naming it as in the way.
TEST_F(MadeNewTest, WhateverStandsUnderTheNameNothingItStandsForIsWritten) {
    struct Case {
        const char* what;
        DWORD victimAttributes; // 0: no file elsewhere
        bool link;              // the name is a second name of the victim
        bool folder;            // an empty folder stands under the name
        bool made;              // a new file is made
    };
    const Case cases[] = {
        {"nothing", 0, false, false, true},
        {"a second name of a file elsewhere", FILE_ATTRIBUTE_ARCHIVE, true, false, true},
        {"a second name of a read-only file", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, true, false, false},
        {"an empty folder", 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The attributes are set only after the bytes are written, since a read-only file could
        // not be written.
        if (c.victimAttributes != 0) {
            WriteBytes("victim.bin", "someone else's");
            SetFileAttributesA(Path("victim.bin").c_str(), c.victimAttributes);
        }
        if (c.link) {
            // The hard link makes made.bin a second name of the victim's file, so anything written
            // through that name would reach the victim.
            ASSERT_TRUE(CreateHardLinkA(Path("made.bin").c_str(), Path("victim.bin").c_str(), nullptr));
        }
        if (c.folder) {
            ASSERT_TRUE(CreateDirectoryA(Path("made.bin").c_str(), nullptr));
        }
        // Taken after the link or folder is made. With no victim it is INVALID_FILE_ATTRIBUTES,
        // and it is then never compared.
        const DWORD victimBefore = GetFileAttributesA(Path("victim.bin").c_str());

        FileIdentity made;
        const HANDLE file = FsCreateNew(Path("made.bin").c_str(), GENERIC_WRITE, 0, &made);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.made);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, "new", 3, &written, nullptr);
            FileFacts facts;
            ASSERT_TRUE(FsFacts(file, &facts));
            EXPECT_TRUE(IsPlainFile(facts));
            EXPECT_TRUE(facts.Identity == made);
            CloseHandle(file);
            EXPECT_EQ(ReadBytes("made.bin"), "new");
        } else {
            // A refusal is reported through the last error as kNameInTheWay.
            EXPECT_EQ(GetLastError(), kNameInTheWay);
        }
        if (c.victimAttributes != 0) {
            EXPECT_EQ(ReadBytes("victim.bin"), "someone else's");
            EXPECT_EQ(GetFileAttributesA(Path("victim.bin").c_str()), victimBefore);
        }
        // TearDown then SetUp give each case an empty folder again; the test framework still runs
        // TearDown once more after the loop.
        TearDown();
        SetUp();
    }
}

// A made file is reopened only while its name stands for it alone; FsDelete of a second name leaves the other.
TEST_F(MadeNewTest, AMadeFileIsReopenedOnlyWhileTheNameStandsForIt) {
    FileIdentity made;
    const HANDLE file = FsCreateNew(Path("made.bin").c_str(), GENERIC_WRITE, 0, &made);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // FsOpenMade opens by name and is checked against the identity recorded at creation.
    HANDLE again = FsOpenMade(Path("made.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, made);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);

    WriteBytes("victim.bin", "someone else's");
    // The name is freed and then made a second name of the victim: a file of another identity,
    // with two names.
    ASSERT_TRUE(FsDelete(Path("made.bin").c_str()));
    ASSERT_TRUE(CreateHardLinkA(Path("made.bin").c_str(), Path("victim.bin").c_str(), nullptr));
    EXPECT_EQ(FsOpenMade(Path("made.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, made), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), kNameInTheWay);
    EXPECT_FALSE(FsSetAttributes(Path("made.bin").c_str(), FILE_ATTRIBUTE_READONLY)) << "a shared file's attributes";
    EXPECT_EQ(GetFileAttributesA(Path("victim.bin").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // Deleting the linked name removes only that name; the victim keeps its bytes.
    ASSERT_TRUE(FsDelete(Path("made.bin").c_str()));
    EXPECT_EQ(ReadBytes("victim.bin"), "someone else's");
}
