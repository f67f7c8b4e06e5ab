// The decoding and split of the "Progress" step on the real file system: what ends up in the destination and
// the help folder, what is kept, what is skipped, that a bad catalogue can neither hang the split nor make it
// write elsewhere, and that a reinstall stopped or failed while decoding leaves the earlier main program.
#include "payload/extraction.h"
#include "payload/lzh_encoder.h"
#include "payload/stream_adapters.h"
#include "runtime/exception.h"
#include "runtime/record_file.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"
#include "tests/win/scratch_path.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadFileBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return bytes;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Removes a folder tree that a test made.
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
            else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

// A root folder holding a destination "dest" and a Windows folder "win" (with or without "Help"). The
// install state points at them, as the earlier steps would have left it.
class ExtractionStep : public testing::Test {
protected:
    void SetUp() override {
        Root_ = ScratchPath("herd-extraction") + "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        RemoveTree(Root_);
        CreateDirectoryA(Root_.c_str(), nullptr);
        CreateDirectoryA(Dest().c_str(), nullptr);
        CreateDirectoryA(Windows().c_str(), nullptr);
        CreateDirectoryA(Help().c_str(), nullptr);

        InstallState.DestinationDir = Dest();
        std::memset(InstallState.WindowsDir, 0, sizeof InstallState.WindowsDir);
        std::strncpy(InstallState.WindowsDir, Windows().c_str(), sizeof InstallState.WindowsDir - 1);
        InstallState.InputBlock = Input_.data();
        InstallState.OutputBlock = Output_.data();
        InstallState.DecoderInput = ReadArchive;
        InstallState.DecoderOutput = WritePayload;
        InstallState.WrittenTotal = 0;
        InstallState.Catalogue.clear();
        InstallState.MainProgramWritten = false;
        ContinueFlag = 1;
        IoResult();
    }
    void TearDown() override {
        InstallState.InputBlock = nullptr;
        InstallState.OutputBlock = nullptr;
        InstallState.DecoderOutput = WritePayload;
        InstallState.Catalogue.clear();
        RemoveTree(Root_);
    }

    std::string Dest() const { return Root_ + "\\dest"; }
    std::string Windows() const { return Root_ + "\\win"; }
    std::string Help() const { return Windows() + "\\Help"; }
    std::string InDest(const std::string& name) const { return Dest() + "\\" + name; }
    std::string MainPath() const { return InDest(SetupConfig.MainProgramFile); }
    std::string ArchivePath() const { return InDest(SetupConfig.JoinedArchiveFile); }

    // Lays out main + files back to back, as herdpack does, and fills the catalogue and DecodedSize.
    std::string LayOut(const std::string& main, const std::vector<std::pair<std::string, std::string>>& files) {
        std::string payload = main;
        for (const auto& [name, bytes] : files) {
            InstallState.Catalogue.push_back(
                {name, static_cast<std::int32_t>(payload.size()), static_cast<std::int32_t>(bytes.size())});
            payload += bytes;
        }
        InstallState.DecodedSize = static_cast<std::int32_t>(payload.size());
        return payload;
    }

    void WriteArchiveOf(const std::string& payload) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(payload.data());
        const std::vector<std::uint8_t> archive = LzhEncode({data, payload.size()});
        WriteFileBytes(ArchivePath(), std::string(archive.begin(), archive.end()));
    }

    std::string Root_;
    std::vector<std::uint8_t> Input_ = std::vector<std::uint8_t>(2064);
    std::vector<std::uint8_t> Output_ = std::vector<std::uint8_t>(2064);
};

TEST_F(ExtractionStep, DecodesSplitsAndCutsTheMainProgramToItsLength) {
    const std::string main = Bytes(5000, 1);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"EXACT.DLL", Bytes(2048, 2)},  // the final read alone
        {"ONEMORE.DAT", Bytes(2049, 3)}, // one block and a 1-byte read
        {"EMPTY.TXT", ""},
        {"Herd.Hlp", Bytes(700, 4)},    // help, any letter case
        {"BIG.BIN", Bytes(4200, 5)},
    };
    WriteArchiveOf(LayOut(main, files));

    DecodePayload();
    ASSERT_EQ(ContinueFlag, 1);
    EXPECT_FALSE(Exists(ArchivePath())) << "the joined archive is deleted after decoding";
    SplitPayload();

    EXPECT_EQ(ReadFileBytes(MainPath()), main);
    for (const auto& [name, bytes] : files) {
        const bool help = name == "Herd.Hlp";
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFileBytes((help ? Help() : Dest()) + "\\" + name), bytes);
        EXPECT_EQ(Exists(InDest(name)), !help);
    }
    EXPECT_TRUE(InstallState.Catalogue.empty());
}

TEST_F(ExtractionStep, KeepsLibraryAndDataFilesOverwritesOthersAndFallsBackWithoutHelpFolder) {
    RemoveDirectoryA(Help().c_str());
    const std::vector<std::pair<std::string, std::string>> files = {
        {"TAPES.LIB", "new library"},
        {"HERDS.DTP", "new data"},
        {"README.TXT", "new readme"},
        {"TAPES.LIB.BAK", "new backup"},
        {"HERDSMAN.HLP", "new help"},
    };
    WriteFileBytes(MainPath(), LayOut("main program", files));
    // Existing files under other letter cases: the file system finds them by the catalogue's names.
    WriteFileBytes(InDest("tapes.lib"), "old library");
    WriteFileBytes(InDest("Herds.dTp"), "old data");
    WriteFileBytes(InDest("README.TXT"), "old readme, longer than the new one");
    WriteFileBytes(InDest("TAPES.LIB.BAK"), "old backup");

    SplitPayload();

    EXPECT_EQ(ReadFileBytes(InDest("TAPES.LIB")), "old library");
    EXPECT_EQ(ReadFileBytes(InDest("HERDS.DTP")), "old data");
    EXPECT_EQ(ReadFileBytes(InDest("README.TXT")), "new readme");
    EXPECT_EQ(ReadFileBytes(InDest("TAPES.LIB.BAK")), "new backup");
    EXPECT_EQ(ReadFileBytes(InDest("HERDSMAN.HLP")), "new help") << "no Help folder: the destination";
    EXPECT_EQ(ReadFileBytes(MainPath()), "main program");
}

TEST_F(ExtractionStep, NamesThatAreNotBareFileNamesAreSkipped) {
    CreateDirectoryA(InDest("SUB").c_str(), nullptr);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"..\\ESCAPED.DAT", "a"}, {"../ESCAPED.DAT", "b"}, {"SUB\\INSIDE.DAT", "c"}, {"C:ESCAPED.DAT", "d"},
        {"", "e"},                {".", "f"},               {"..", "g"},              {"..\\..\\ESCAPED.HLP", "h"},
        {"GOOD.DAT", "good"},
    };
    WriteFileBytes(MainPath(), LayOut("main", files));

    SplitPayload();

    EXPECT_FALSE(Exists(Root_ + "\\ESCAPED.DAT"));
    EXPECT_FALSE(Exists(Windows() + "\\ESCAPED.HLP"));
    EXPECT_FALSE(Exists(InDest("SUB\\INSIDE.DAT")));
    EXPECT_EQ(ReadFileBytes(InDest("GOOD.DAT")), "good") << "a bad entry does not stop the ones after it";
    EXPECT_EQ(ReadFileBytes(MainPath()), "main");
}

TEST_F(ExtractionStep, APayloadShorterThanTheCatalogueOrNegativeNumbersCannotHangTheSplit) {
    WriteFileBytes(MainPath(), "MAIN" + Bytes(3000, 6));
    InstallState.Catalogue = {
        {"CLAIMS.BIG", 4, 100000}, // only 3000 bytes are there
        {"NEGATIVE.SIZ", 4, -5},
        {"NEGATIVE.OFF", -10, 10},
        {"PAST.END", 1 << 30, 4096},
    };
    InstallState.DecodedSize = 100004;

    SplitPayload();

    EXPECT_EQ(ReadFileBytes(InDest("CLAIMS.BIG")), Bytes(3000, 6));
    EXPECT_EQ(ReadFileBytes(InDest("NEGATIVE.SIZ")), "");
    EXPECT_FALSE(Exists(InDest("NEGATIVE.OFF"))) << "a negative offset names no stretch";
    EXPECT_EQ(ReadFileBytes(InDest("PAST.END")), "");
    EXPECT_EQ(ReadFileBytes(MainPath()), "MAIN");
}

TEST_F(ExtractionStep, AnEmptyCatalogueLeavesTheWholePayloadAsTheMainProgram) {
    const std::string payload = Bytes(6000, 7);
    InstallState.DecodedSize = static_cast<std::int32_t>(payload.size());
    WriteArchiveOf(payload);

    DecodePayload();
    ASSERT_EQ(ContinueFlag, 1);
    SplitPayload();

    EXPECT_EQ(ReadFileBytes(MainPath()), payload);
}

TEST_F(ExtractionStep, AMissingArchiveStopsTheStepAndLeavesTheEmptyPayloadToTheCleanUp) {
    LayOut("main", {{"A.DAT", "a"}});

    DecodePayload();

    EXPECT_EQ(ContinueFlag, 0);
    EXPECT_EQ(ReadFileBytes(MainPath()), "");
    EXPECT_EQ(InstallState.Catalogue.size(), 1u) << "the catalogue stays after a stop";
}

TEST_F(ExtractionStep, APayloadInUseIsWrittenInPlaceAndCutToTheMainProgram) {
    const std::string payload = LayOut("MAINPROGRAM", {{"A.DAT", "alpha"}});
    WriteArchiveOf(payload);
    const std::string longer = Bytes(10000, 8);
    WriteFileBytes(MainPath(), longer);
    // Held open with sharing for reading and writing: creating anew fails, opening for writing does not.
    HANDLE holder = CreateFileA(MainPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);

    DecodePayload();
    CloseHandle(holder);
    ASSERT_EQ(ContinueFlag, 1);
    SplitPayload();

    EXPECT_EQ(ReadFileBytes(InDest("A.DAT")), "alpha");
    EXPECT_EQ(ReadFileBytes(MainPath()), "MAINPROGRAM");
}

// ---- a reinstall over an earlier installation ----

// The payload writer with a fault after a number of bytes: a confirmed termination, or a write failure that
// is fatal. Plain procedures, as the decoder takes them.
std::int32_t BytesBeforeFault = 0;
void StopAfterSomeBytes(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if ((BytesBeforeFault -= count) < 0) ContinueFlag = 0;
    WritePayload(buffer, count, actual);
}
void FailAfterSomeBytes(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if ((BytesBeforeFault -= count) < 0) throw EInOutError(101);
    WritePayload(buffer, count, actual);
}

class Reinstall : public ExtractionStep {
protected:
    void SetUp() override {
        ExtractionStep::SetUp();
        WriteFileBytes(MainPath(), kEarlier);
        WriteFileBytes(InDest("README.TXT"), "the earlier readme");
        Payload_ = LayOut(Bytes(20000, 9), {{"README.TXT", "the new readme"}});
        WriteArchiveOf(Payload_);
        BytesBeforeFault = 10000; // several output blocks have reached the file by then
    }

    // The destination holds exactly these files: no copy of the earlier program and no partial payload.
    void ExpectOnly(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        EXPECT_EQ(ListFolder(Dest()), names);
    }

    // Compared without printing: a wrong main program is kilobytes of binary.
    void ExpectMainProgram(const std::string& bytes, const char* which) {
        EXPECT_TRUE(ReadFileBytes(MainPath()) == bytes) << "the main program is not " << which;
    }

    void ExpectEarlierInstallation() {
        ExpectMainProgram(kEarlier, "the earlier one");
        EXPECT_EQ(ReadFileBytes(InDest("README.TXT")), "the earlier readme");
        ExpectOnly({SetupConfig.MainProgramFile, "README.TXT"});
        EXPECT_FALSE(InstallState.MainProgramWritten) << "the clean-up must leave the earlier program alone";
    }

    void ExpectNewInstallation() {
        ExpectMainProgram(Payload_.substr(0, 20000), "the new one");
        EXPECT_EQ(ReadFileBytes(InDest("README.TXT")), "the new readme");
        ExpectOnly({SetupConfig.MainProgramFile, "README.TXT"});
    }

    const std::string kEarlier = "the earlier installation's main program";
    std::string Payload_;
};

TEST_F(Reinstall, StoppedWhileDecodingPutsTheEarlierMainProgramBack) {
    InstallState.DecoderOutput = StopAfterSomeBytes;
    DecodePayload();
    EXPECT_EQ(ContinueFlag, 0);
    ExpectEarlierInstallation();
}

TEST_F(Reinstall, AFatalWriteFailureWhileDecodingPutsTheEarlierMainProgramBack) {
    InstallState.DecoderOutput = FailAfterSomeBytes;
    try {
        DecodePayload();
        ADD_FAILURE() << "the write failure must reach the fatal report";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), 101);
    }
    // Nothing else is cleaned up: the archive stays, as files written so far do after a fatal error.
    ExpectMainProgram(kEarlier, "the earlier one");
    ExpectOnly({SetupConfig.JoinedArchiveFile, SetupConfig.MainProgramFile, "README.TXT"});
    EXPECT_FALSE(InstallState.MainProgramWritten);
}

TEST_F(Reinstall, ACompleteDecodingReplacesTheEarlierMainProgramWithoutLeavingItBehind) {
    DecodePayload();
    ASSERT_EQ(ContinueFlag, 1);
    EXPECT_TRUE(InstallState.MainProgramWritten);
    SplitPayload();
    ExpectNewInstallation();
}

// ---- a Yes to the termination question that comes after the work ----

// The question is asked before the work message is handled (the user pressed Cancel the moment the dialog
// appeared), so the whole work runs inside the question's message loop; the answer comes once the split
// has ended. The thread timer answers it then, and only then.
UINT_PTR AnswerTimer = 0;
bool AnsweredAfterTheWork = false;

void CALLBACK AnswerYesOnceTheWorkHasEnded(HWND, UINT, UINT_PTR, DWORD) {
    if (!InstallState.Catalogue.empty()) return; // still decoding: the split empties the catalogue
    const std::string caption = "Exit " + SetupConfig.ProductName;
    HWND box = FindWindowA("#32770", caption.c_str());
    if (box == nullptr) return;
    AnsweredAfterTheWork = true;
    KillTimer(nullptr, AnswerTimer);
    PostMessageA(box, WM_COMMAND, IDYES, 0);
}

INT_PTR CALLBACK CancelBeforeTheWork(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const INT_PTR result = ExtractionDialogProc(dialog, message, wParam, lParam);
    if (message == WM_INITDIALOG) {
        MSG work;
        PeekMessageA(&work, dialog, kWorkMessage, kWorkMessage, PM_REMOVE);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        PostMessageA(dialog, kWorkMessage, 0, 0);
        AnswerTimer = SetTimer(nullptr, 0, 20, AnswerYesOnceTheWorkHasEnded);
    }
    return result;
}

TEST_F(Reinstall, AYesThatComesAfterTheWorkKeepsTheCompletedInstallation) {
    // A caption-less popup with no controls: the procedure needs none of the template's.
    alignas(4) WORD dialogTemplate[12] = {};
    auto* header = reinterpret_cast<DLGTEMPLATE*>(dialogTemplate);
    header->style = WS_POPUP | WS_VISIBLE | DS_MODALFRAME;
    header->cx = 100;
    header->cy = 40;

    const INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), header, nullptr, CancelBeforeTheWork, 0);

    EXPECT_TRUE(AnsweredAfterTheWork);
    EXPECT_EQ(result, 1) << "the installation is complete and stays so";
    ExpectNewInstallation();
}

} // namespace
