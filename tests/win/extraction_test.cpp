// The decoding, split and commit of the "Progress" step on the real file system: what ends up in the destination
// and the help folder, what is kept, what is skipped, that a bad catalogue can neither hang the split nor make it
// write elsewhere; and that an installation over an earlier one is all or nothing, whichever file operation fails
// and wherever the run is cut off, swept over every operation the run makes.
#include "payload/extraction.h"
#include "payload/install_transaction.h"
#include "payload/lzh_encoder.h"
#include "payload/stream_adapters.h"
#include "runtime/exception.h"
#include "runtime/file_system.h"
#include "runtime/record_file.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"
#include "tests/win/scratch_path.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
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

// Bytes that encode to little: decoding drains the message queue once per compressed byte, which Wine makes slow,
// and the sweeps below decode hundreds of times. A random block repeated, every copy with a byte of its own.
std::string Compressible(std::size_t size, std::uint32_t seed) {
    const std::string block = Bytes(61, seed);
    std::string bytes;
    for (std::uint32_t copy = 0; bytes.size() < size; ++copy) bytes += block + static_cast<char>(copy & 0xFF);
    bytes.resize(size);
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

// What the run records of a file it made, read past the file layer (and its faults).
FileIdentity IdentityOf(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    return {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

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
        // In memory where the host has it: the sweeps below make thousands of file operations, and each committed
        // file is flushed to the disk.
        const std::string scratch = GetFileAttributesA("Z:\\dev\\shm") != INVALID_FILE_ATTRIBUTES
                                        ? "Z:\\dev\\shm\\herd-extraction-" + std::to_string(GetCurrentProcessId())
                                        : ScratchPath("herd-extraction");
        Root_ = scratch + "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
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
        ResetRun();
    }
    void TearDown() override {
        FileFault = nullptr;
        EXPECT_EQ(IoResult(), 0) << "a record file's failure went unchecked";
        try {
            RollBackInstallation();
        } catch (const Exception& left) {
            ADD_FAILURE() << left.Message();
        }
        InstallState.InputBlock = nullptr;
        InstallState.OutputBlock = nullptr;
        InstallState.DecoderOutput = WritePayload;
        InstallState.Catalogue.clear();
        RemoveTree(Root_);
    }

    // What one run of the step starts from.
    void ResetRun() {
        InstallState.WrittenTotal = 0;
        InstallState.Catalogue.clear();
        InstallState.Transaction.Abandon();
        InstallState.Transaction = InstallTransaction{};
        InstallState.MainProgramWritten = false;
        InstallState.PayloadHandle = 0;
        InstallState.ArchiveHandle = 0;
        ContinueFlag = 1;
        IoResult();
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

    // Encoded once per payload: the sweeps below write the same archive hundreds of times.
    void WriteArchiveOf(const std::string& payload) {
        if (payload != EncodedPayload_) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(payload.data());
            const std::vector<std::uint8_t> archive = LzhEncode({data, payload.size()});
            EncodedPayload_ = payload;
            Archive_.assign(archive.begin(), archive.end());
        }
        WriteFileBytes(ArchivePath(), Archive_);
        // As the assembly would have made it.
        InstallState.ArchiveIdentity = IdentityOf(ArchivePath());
    }

    // The journal goes down, then the archive, as the volume assembly does it.
    void BeginWithArchiveOf(const std::string& payload) {
        EXPECT_TRUE(BeginInstallation(nullptr));
        WriteArchiveOf(payload);
    }

    // The decoded payload as decoding leaves it, for the tests of the split alone.
    void BeginWithDecodedPayload(const std::string& payload) {
        EXPECT_TRUE(BeginInstallation(nullptr));
        WriteFileBytes(MainPath() + ".~new", payload);
        InstallTransaction& transaction = InstallState.Transaction;
        *transaction.MadeIdentity(transaction.MainProgram()) = IdentityOf(MainPath() + ".~new");
    }

    // The whole step as the dialog runs it: true when it committed.
    bool RunStep() { return ExtractPayload(nullptr); }

    std::string Root_;
    std::string EncodedPayload_;
    std::string Archive_;
    std::vector<std::uint8_t> Input_ = std::vector<std::uint8_t>(2064);
    std::vector<std::uint8_t> Output_ = std::vector<std::uint8_t>(2064);
};

TEST_F(ExtractionStep, DecodesSplitsCutsAndCommitsLeavingOnlyTheProductsFiles) {
    const std::string main = Bytes(5000, 1);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"EXACT.DLL", Bytes(2048, 2)},  // the final read alone
        {"ONEMORE.DAT", Bytes(2049, 3)}, // one block and a 1-byte read
        {"EMPTY.TXT", ""},
        {"Herd.Hlp", Bytes(700, 4)},    // help, any letter case
        {"BIG.BIN", Bytes(4200, 5)},
    };
    BeginWithArchiveOf(LayOut(main, files));

    ASSERT_TRUE(RunStep());

    EXPECT_EQ(ReadFileBytes(MainPath()), main);
    for (const auto& [name, bytes] : files) {
        const bool help = name == "Herd.Hlp";
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFileBytes((help ? Help() : Dest()) + "\\" + name), bytes);
    }
    EXPECT_EQ(ListFolder(Dest()), (std::vector<std::string>{"BIG.BIN", "EMPTY.TXT", "EXACT.DLL",
                                                            SetupConfig.MainProgramFile, "ONEMORE.DAT"}))
        << "no journal, archive, staged or set-aside file is left";
    EXPECT_EQ(ListFolder(Help()), std::vector<std::string>{"Herd.Hlp"});
    EXPECT_TRUE(InstallState.Catalogue.empty());
    EXPECT_TRUE(InstallState.MainProgramWritten);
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
    const std::string payload = LayOut("main program", files);
    // Existing files under other letter cases: the file system finds them by the catalogue's names.
    WriteFileBytes(InDest("tapes.lib"), "old library");
    WriteFileBytes(InDest("Herds.dTp"), "old data");
    WriteFileBytes(InDest("README.TXT"), "old readme, longer than the new one");
    WriteFileBytes(InDest("TAPES.LIB.BAK"), "old backup");
    // A read-only earlier copy (files copied from a CD keep the attribute) is the product's, and is replaced.
    SetFileAttributesA(InDest("README.TXT").c_str(), FILE_ATTRIBUTE_READONLY);
    BeginWithDecodedPayload(payload);

    SplitPayload();
    ASSERT_EQ(ContinueFlag, 1);
    CommitStagedFiles();
    ASSERT_EQ(ContinueFlag, 1);

    EXPECT_EQ(ReadFileBytes(InDest("TAPES.LIB")), "old library");
    EXPECT_EQ(ReadFileBytes(InDest("HERDS.DTP")), "old data");
    EXPECT_EQ(ReadFileBytes(InDest("README.TXT")), "new readme");
    EXPECT_EQ(GetFileAttributesA(InDest("README.TXT").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ReadFileBytes(InDest("TAPES.LIB.BAK")), "new backup");
    EXPECT_EQ(ReadFileBytes(InDest("HERDSMAN.HLP")), "new help") << "no Help folder: the destination";
    EXPECT_EQ(ReadFileBytes(MainPath()), "main program");
    EXPECT_EQ(ListFolder(Dest()).size(), 6u) << "nothing but the product's files and the kept ones";
}

TEST_F(ExtractionStep, NamesThatAreNotBareFileNamesAreSkipped) {
    CreateDirectoryA(InDest("SUB").c_str(), nullptr);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"..\\ESCAPED.DAT", "a"}, {"../ESCAPED.DAT", "b"}, {"SUB\\INSIDE.DAT", "c"}, {"C:ESCAPED.DAT", "d"},
        {"", "e"},                {".", "f"},               {"..", "g"},              {"..\\..\\ESCAPED.HLP", "h"},
        {"GOOD.DAT", "good"},
    };
    BeginWithDecodedPayload(LayOut("main", files));

    SplitPayload();
    CommitStagedFiles();

    EXPECT_FALSE(Exists(Root_ + "\\ESCAPED.DAT"));
    EXPECT_FALSE(Exists(Windows() + "\\ESCAPED.HLP"));
    EXPECT_FALSE(Exists(InDest("SUB\\INSIDE.DAT")));
    EXPECT_EQ(ReadFileBytes(InDest("GOOD.DAT")), "good") << "a bad entry does not stop the ones after it";
    EXPECT_EQ(ReadFileBytes(MainPath()), "main");
}

// A payload shorter than its catalogue says holds no whole product: the run fails before it commits anything
// (the copy cannot hang on it either), and the roll-back leaves nothing of it.
TEST_F(ExtractionStep, APayloadShorterThanTheCatalogueFailsAndLeavesNothing) {
    const std::string payload = "MAIN" + Bytes(3000, 6);
    InstallState.Catalogue = {{"CLAIMS.BIG", 4, 100000}};
    InstallState.DecodedSize = 100004;
    for (const std::int32_t decodedSize : {100004, static_cast<std::int32_t>(payload.size())}) {
        SCOPED_TRACE(decodedSize);
        InstallState.DecodedSize = decodedSize;
        BeginWithDecodedPayload(payload);
        try {
            SplitPayload();
            ADD_FAILURE() << "a short payload must not be split";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), 100) << "Read beyond end of file";
        }
        RollBackInstallation();
        EXPECT_EQ(ListFolder(Dest()), std::vector<std::string>{});
    }
}

TEST_F(ExtractionStep, AnEmptyCatalogueLeavesTheWholePayloadAsTheMainProgram) {
    const std::string payload = Bytes(6000, 7);
    InstallState.DecodedSize = static_cast<std::int32_t>(payload.size());
    BeginWithArchiveOf(payload);

    ASSERT_TRUE(RunStep());

    EXPECT_EQ(ReadFileBytes(MainPath()), payload);
}

TEST_F(ExtractionStep, AMissingArchiveStopsTheStepAndTheRollBackLeavesNothing) {
    LayOut("main", {{"A.DAT", "a"}});
    ASSERT_TRUE(BeginInstallation(nullptr));

    DecodePayload();
    EXPECT_EQ(ContinueFlag, 0);
    EXPECT_EQ(InstallState.Catalogue.size(), 1u) << "the catalogue stays after a stop";
    RollBackInstallation();
    EXPECT_EQ(ListFolder(Dest()), std::vector<std::string>{});
}

TEST_F(ExtractionStep, AFolderThatCannotTakeTheJournalFailsBeforeAnythingIsWritten) {
    InstallState.DestinationDir = InDest("missing");
    LayOut("main", {{"A.DAT", "a"}});
    EXPECT_THROW(BeginInstallation(nullptr), EInOutError);
    EXPECT_EQ(InstallState.Transaction.State(), TransactionState::Idle);
}

// ---- an installation over an earlier one ----

// The earlier installation: a main program, a readme, a help file in the help folder and the user's library.
// The new one adds an uninstaller that the earlier one lacked, keeps the library and replaces the rest.
class Reinstall : public ExtractionStep {
protected:
    void SetUp() override {
        ExtractionStep::SetUp();
        New_ = {{SetupConfig.MainProgramFile, Compressible(20000, 9)},
                {"README.TXT", "the new readme"},
                {"UNINST.EXE", Compressible(3000, 10)},
                {"TAPES.LIB", "the user's tape library"}};
        NewHelp_ = {{"HERDSMAN.HLP", Compressible(2500, 11)}};
        PrepareRun();
    }

    // The earlier installation in place, and the catalogue of the new one, as a run finds them.
    void PrepareRun() {
        LayEarlierInstallation();
        ResetRun();
        Payload_ = LayOut(New_[SetupConfig.MainProgramFile], {{"README.TXT", New_["README.TXT"]},
                                                               {"UNINST.EXE", New_["UNINST.EXE"]},
                                                               {"HERDSMAN.HLP", NewHelp_["HERDSMAN.HLP"]},
                                                               {"TAPES.LIB", "the product's empty library"}});
        Catalogue_ = InstallState.Catalogue;
    }

    // What the next run of the setup program does first with what a killed run left: it reads its catalogue anew.
    Recovery RecoverAsTheNextRun() {
        InstallState.Catalogue = Catalogue_;
        PrepareInstallation(Dest());
        return InstallState.Transaction.Recover();
    }

    void LayEarlierInstallation() {
        for (const std::string& name : ListFolder(Dest())) {
            SetFileAttributesA(InDest(name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(InDest(name).c_str());
        }
        for (const std::string& name : ListFolder(Help())) DeleteFileA((Help() + "\\" + name).c_str());
        for (const auto& [name, bytes] : kEarlier) WriteFileBytes(InDest(name), bytes);
        for (const auto& [name, bytes] : kEarlierHelp) WriteFileBytes(Help() + "\\" + name, bytes);
    }

    // The folder holds exactly these files with exactly these bytes (compared without printing: some are binary).
    static bool Holds(const std::string& folder, const std::map<std::string, std::string>& files) {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : files) names.push_back(name);
        if (ListFolder(folder) != names) return false;
        for (const auto& [name, bytes] : files)
            if (ReadFileBytes(folder + "\\" + name) != bytes) return false;
        return true;
    }
    bool EarlierInstallationHolds() const { return Holds(Dest(), kEarlier) && Holds(Help(), kEarlierHelp); }
    bool NewInstallationHolds() const { return Holds(Dest(), New_) && Holds(Help(), NewHelp_); }
    std::string Listing() const {
        std::string text;
        for (const std::string& name : ListFolder(Dest())) text += " " + name;
        for (const std::string& name : ListFolder(Help())) text += " Help\\" + name;
        return text;
    }

    const std::map<std::string, std::string> kEarlier = {
        {SetupConfig.MainProgramFile, "the earlier installation's main program"},
        {"README.TXT", "the earlier readme"},
        {"TAPES.LIB", "the user's tape library"},
    };
    const std::map<std::string, std::string> kEarlierHelp = {{"HERDSMAN.HLP", "the earlier help"}};
    std::map<std::string, std::string> New_;
    std::map<std::string, std::string> NewHelp_;
    std::string Payload_;
    PayloadCatalogue Catalogue_;
};

// The payload writer with a fault after a number of bytes: a confirmed termination. A plain procedure, as the
// decoder takes it.
std::int32_t BytesBeforeFault = 0;
void StopAfterSomeBytes(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if ((BytesBeforeFault -= count) < 0) ContinueFlag = 0;
    WritePayload(buffer, count, actual);
}

TEST_F(Reinstall, StoppedWhileDecodingPutsEverythingBack) {
    BeginWithArchiveOf(Payload_);
    BytesBeforeFault = 10000; // several output blocks have reached the file by then
    InstallState.DecoderOutput = StopAfterSomeBytes;
    EXPECT_FALSE(RunStep());
    RollBackInstallation();
    EXPECT_TRUE(EarlierInstallationHolds()) << Listing();
}

// A set-aside that no journal accounts for (a power loss took the journal) may hold the only copy of an earlier
// file: it comes back where its target is missing, goes only where it is a second name of its target, and is
// otherwise kept, and named, with nothing begun.
TEST_F(Reinstall, ASetAsideWithoutAJournalIsPutBackDroppedOnlyAsASecondNameAndOtherwiseKept) {
    DeleteFileA(MainPath().c_str());
    WriteFileBytes(MainPath() + ".~old", kEarlier.at(SetupConfig.MainProgramFile));
    ASSERT_TRUE(CreateHardLinkA((InDest("README.TXT") + ".~old").c_str(), InDest("README.TXT").c_str(), nullptr));
    BeginWithArchiveOf(Payload_);
    InstallState.DecoderOutput = StopAfterSomeBytes;
    BytesBeforeFault = 10000;
    EXPECT_FALSE(RunStep());
    RollBackInstallation();
    EXPECT_TRUE(EarlierInstallationHolds()) << Listing();

    PrepareRun();
    WriteFileBytes(MainPath() + ".~old", "a program that an earlier run set aside");
    PrepareInstallation(Dest());
    EXPECT_EQ(InstallState.Transaction.Begin(), Recovery::Failed);
    EXPECT_EQ(InstallState.Transaction.Obstacle(), MainPath() + ".~old");
    EXPECT_EQ(ReadFileBytes(MainPath() + ".~old"), "a program that an earlier run set aside");
    EXPECT_FALSE(Exists(MainPath() + ".~jn")) << "no journal: nothing was begun";
    DeleteFileA((MainPath() + ".~old").c_str());
}

// A roll-back that cannot put everything back says what is left where (the fatal report shows it), keeps the
// journal, and the next run settles what is left.
TEST_F(Reinstall, ARollBackThatCannotPutEverythingBackNamesWhatIsLeftAndTheNextRunSettlesIt) {
    BeginWithArchiveOf(Payload_);
    InstallState.DecoderOutput = StopAfterSomeBytes;
    BytesBeforeFault = 10000;
    EXPECT_FALSE(RunStep());
    HANDLE scanner = CreateFileA((MainPath() + ".~new").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(scanner, INVALID_HANDLE_VALUE);
    try {
        RollBackInstallation();
        ADD_FAILURE() << "the roll-back reported success over a file it could not remove";
    } catch (const Exception& left) {
        EXPECT_NE(left.Message().find(MainPath() + ".~new: "), std::string::npos) << left.Message();
    }
    EXPECT_TRUE(Exists(MainPath() + ".~jn")) << "the journal went before its run was settled";
    CloseHandle(scanner);
    EXPECT_EQ(RecoverAsTheNextRun(), Recovery::Settled);
    EXPECT_TRUE(EarlierInstallationHolds()) << Listing();
}

TEST_F(Reinstall, ACompleteRunReplacesTheEarlierInstallationWithoutATrace) {
    BeginWithArchiveOf(Payload_);
    ASSERT_TRUE(RunStep());
    EXPECT_TRUE(NewInstallationHolds()) << Listing();
}

// ---- a file that another program holds ----

// Answers the Retry/Cancel question from the thread's own message loop (the box's), once it is up: before the
// answer, `beforeAnswer` runs (the other program lets go, say).
struct QuestionAnswer {
    int Button = IDCANCEL;
    void (*BeforeAnswer)() = nullptr;
    std::string Text; // what the box said
    int Asked = 0;
};
QuestionAnswer Answer;
UINT_PTR AnswerTimer = 0;

void CALLBACK AnswerTheQuestion(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindWindowA("#32770", SetupConfig.ProductName.c_str());
    if (box == nullptr) return;
    char text[1024] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    Answer.Text = text;
    ++Answer.Asked;
    if (Answer.BeforeAnswer) Answer.BeforeAnswer();
    PostMessageA(box, WM_COMMAND, Answer.Button, 0);
}

HANDLE Holder = INVALID_HANDLE_VALUE;
void LetGo() {
    CloseHandle(Holder);
    Holder = INVALID_HANDLE_VALUE;
}

// Held open without delete sharing, the earlier readme cannot be moved aside: the question names it and why.
TEST_F(Reinstall, AFileHeldByAnotherProgramIsAskedAboutAndCancelKeepsTheEarlierInstallation) {
    for (const int button : {IDCANCEL, IDRETRY}) {
        SCOPED_TRACE(button == IDRETRY ? "Retry after the other program let go" : "Cancel");
        PrepareRun();
        BeginWithArchiveOf(Payload_);
        Holder = CreateFileA(InDest("README.TXT").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
        ASSERT_NE(Holder, INVALID_HANDLE_VALUE);
        Answer = {button, button == IDRETRY ? LetGo : nullptr, "", 0};
        AnswerTimer = SetTimer(nullptr, 0, 20, AnswerTheQuestion);

        const bool committed = RunStep();

        KillTimer(nullptr, AnswerTimer);
        if (Holder != INVALID_HANDLE_VALUE) LetGo();
        EXPECT_EQ(Answer.Asked, 1);
        EXPECT_EQ(Answer.Text, InDest("README.TXT") + " cannot be written: it is in use by another program.\r\n\r\n"
                                                      "Close any program that uses it and choose Retry, or choose "
                                                      "Cancel to stop the installation and keep what was installed "
                                                      "before.");
        if (button == IDRETRY) {
            EXPECT_TRUE(committed);
            EXPECT_TRUE(NewInstallationHolds()) << Listing();
        } else {
            EXPECT_FALSE(committed);
            RollBackInstallation();
            EXPECT_TRUE(EarlierInstallationHolds()) << Listing();
        }
    }
}

// ---- every file operation in turn ----

// The file layer fails one operation (the Nth), or every write from the Nth on as a full disk does, or freezes
// at the Nth as a killed process does: nothing from there on reaches the disk.
enum class FaultMode { OneOperation, FullDisk, Killed };
struct Fault {
    FaultMode Mode = FaultMode::OneOperation;
    long Target = 0;
    long Count = 0;
    bool Hit = false;
};
Fault Injected;

DWORD InjectFault(FileOp op, const char*) {
    ++Injected.Count;
    switch (Injected.Mode) {
    case FaultMode::OneOperation:
        if (Injected.Count != Injected.Target) return 0;
        Injected.Hit = true;
        return ERROR_GEN_FAILURE;
    case FaultMode::FullDisk:
        if (Injected.Count < Injected.Target || op != FileOp::Write) return 0;
        Injected.Hit = true;
        return ERROR_DISK_FULL;
    case FaultMode::Killed:
        if (Injected.Count < Injected.Target) return 0;
        Injected.Hit = true;
        return ERROR_GEN_FAILURE;
    }
    return 0;
}

// A recovery cut off at its 1st, 2nd, ... operation (a killed process: nothing from there on reaches the disk),
// each followed by nothing but the next recovery's attempt: settling is idempotent, not only in intent.
void KillEachRecoveryOperation(const PayloadCatalogue& catalogue) {
    for (long target = 1;; ++target) {
        Injected = {FaultMode::Killed, target, 0, false};
        FileFault = InjectFault;
        InstallState.Catalogue = catalogue;
        PrepareInstallation(InstallState.DestinationDir);
        InstallState.Transaction.Recover();
        InstallState.Transaction.Abandon();
        FileFault = nullptr;
        if (!Injected.Hit) return;
    }
}

// The SQLite way: the same reinstall again and again, failing the 1st, 2nd, ... operation of the run (its
// journal, decoding, split and commit) until one passes untouched. After each, the run must have committed the
// whole new installation, or its roll-back (or, for a killed run, the next run's recovery) must have left the
// earlier installation exactly as it was: no staged file, set-aside, journal or joined archive anywhere.
TEST_F(Reinstall, EveryFileOperationThatFailsOrIsCutOffLeavesOneWholeInstallation) {
    for (const FaultMode mode : {FaultMode::OneOperation, FaultMode::FullDisk, FaultMode::Killed}) {
        const char* modeName = mode == FaultMode::OneOperation ? "one failed operation"
                               : mode == FaultMode::FullDisk   ? "a full disk"
                                                               : "a killed run";
        int committedRuns = 0;
        int stoppedRuns = 0;
        for (long target = 1;; ++target) {
            SCOPED_TRACE(std::string(modeName) + " at operation " + std::to_string(target));
            PrepareRun();
            Injected = {mode, target, 0, false};
            FileFault = InjectFault;
            bool committed = false;
            try {
                // The assembly's beginning without its box: a killed run's last operations fail its settling.
                PrepareInstallation(Dest());
                const Recovery begun = InstallState.Transaction.Begin();
                if (begun != Recovery::Failed && begun != Recovery::Foreign) {
                    WriteArchiveOf(Payload_);
                    committed = RunStep();
                }
            } catch (const EInOutError&) {
                // Reported as fatal: the clean-up below is what the report's runs first.
            }
            // Every record operation's failure is tested where it happens, never left for a later one to meet.
            EXPECT_EQ(IoResult(), 0) << "a record file's failure went unchecked";
            const bool hit = Injected.Hit;
            const long count = Injected.Count;
            if (mode == FaultMode::Killed) {
                // Nothing of the dead run cleans up; Windows closes its handles. The next run repairs, and a
                // repair that is itself cut off at any of its operations is repaired by the one after it.
                if (InstallState.PayloadHandle > 0) CloseHandle(reinterpret_cast<HANDLE>(InstallState.PayloadHandle));
                if (InstallState.ArchiveHandle > 0) CloseHandle(reinterpret_cast<HANDLE>(InstallState.ArchiveHandle));
                InstallState.PayloadHandle = InstallState.ArchiveHandle = 0;
                InstallState.Transaction.Abandon();
                FileFault = nullptr;
                if (target % 5 == 0) KillEachRecoveryOperation(Catalogue_);
                const Recovery recovered = RecoverAsTheNextRun();
                EXPECT_TRUE(recovered == Recovery::Settled || recovered == Recovery::NothingToDo)
                    << static_cast<int>(recovered) << " " << InstallState.Transaction.Leftovers();
            } else if (!committed) {
                try {
                    RollBackInstallation();
                } catch (const Exception& left) {
                    // A roll-back whose own operation failed says what is left; the next run settles it.
                    FileFault = nullptr;
                    EXPECT_EQ(RecoverAsTheNextRun(), Recovery::Settled) << left.Message();
                }
            }
            FileFault = nullptr;

            if (committed || (mode == FaultMode::Killed && NewInstallationHolds())) {
                ++committedRuns;
                EXPECT_TRUE(NewInstallationHolds()) << "committed, but:" << Listing();
            } else {
                ++stoppedRuns;
                EXPECT_TRUE(EarlierInstallationHolds()) << "stopped, but:" << Listing();
            }
            if (HasFailure()) return;
            if (!hit) { // the run made fewer operations than the target: every one has been tried
                std::printf("%s: %ld operations, each tried\n", modeName, count);
                break;
            }
        }
        // The sweep reached both outcomes: the faults came early enough to stop runs and late enough to let some
        // finish (a run whose fault a retry absorbed, or a killed run that had committed).
        EXPECT_GT(stoppedRuns, 10) << modeName;
        EXPECT_GT(committedRuns, 0) << modeName;
    }
}

// ---- a Yes to the termination question that comes after the work ----

// The question is asked before the work message is handled (the user pressed Cancel the moment the dialog
// appeared), so the whole work runs inside the question's message loop; the answer comes once the split
// has ended. The thread timer answers it then, and only then.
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
    BeginWithArchiveOf(Payload_);
    // A caption-less popup with no controls: the procedure needs none of the template's.
    alignas(4) WORD dialogTemplate[12] = {};
    auto* header = reinterpret_cast<DLGTEMPLATE*>(dialogTemplate);
    header->style = WS_POPUP | WS_VISIBLE | DS_MODALFRAME;
    header->cx = 100;
    header->cy = 40;

    const INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), header, nullptr, CancelBeforeTheWork, 0);

    EXPECT_TRUE(AnsweredAfterTheWork);
    EXPECT_EQ(result, 1) << "the installation is complete and stays so";
    EXPECT_TRUE(NewInstallationHolds()) << Listing();
}

} // namespace
