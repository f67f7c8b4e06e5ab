// The setup sequence as a user sees it: the backdrop, the chain of step dialogs over it, the final
// question, the abort message after a declined licence, the build without a licence template, and the
// run-time layer's fatal error report.
#include "tests/e2e/product_texts.h"
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <tlhelp32.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

using namespace e2e;
using testing::ElementsAre;

namespace {

// The whole run may take a while under Wine: volume assembly and decoding drain the queue per block and
// per byte.
constexpr Millis kStepTimeout{90000};

// A copy of the setup program's folder (with its volumes, if any) in a fresh folder of the prefix.
std::string StageSetup(const std::string& setupExe) {
    const std::string folder = MakeTempFolder("setup");
    CopyFileTo(setupExe, folder);
    return JoinPath(folder, "SETUP.EXE");
}

std::string StageDisk1(const std::string& dist = "dist") {
    const std::string disk1 = JoinPath(Artifact(dist), "disk1");
    if (!FileExists(JoinPath(disk1, "SETUP.EXE"))) {
        throw DriverError("no laid-out disk set at " + disk1 + " (build the product's dist first)");
    }
    return JoinPath(StageFolder(disk1), "SETUP.EXE");
}


// Centred as every dialog centres itself: x = screen width div 2 - width div 2, the same for y.
void ExpectCentred(const RECT& rect, const std::string& what) {
    const SIZE screen = ScreenSize();
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    EXPECT_EQ(rect.left, screen.cx / 2 - width / 2) << what;
    EXPECT_EQ(rect.top, screen.cy / 2 - height / 2) << what;
}

void ExpectStepDialog(HWND dialog, HWND backdrop, const std::string& caption) {
    EXPECT_EQ(WindowText(dialog), caption);
    EXPECT_EQ(Owner(dialog), backdrop) << caption << " is owned by the backdrop";
    ExpectCentred(WindowRect(dialog), caption);
}

HWND WaitForBackdrop(const Process& setup) {
    HWND backdrop = WaitForWindow(setup, "MLSetUp", "Installation");
    const RECT rect = WindowRect(backdrop);
    const SIZE screen = ScreenSize();
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, screen.cx);
    EXPECT_EQ(rect.bottom, screen.cy);
    EXPECT_EQ(Owner(backdrop), nullptr);
    return backdrop;
}

// The red share of the message box's icon: the stop icon is a red disc, the others are blue or yellow.
double RedShareOfIcon(HWND box) {
    const RECT icon = WindowRect(Item(box, 0x440));
    const ScreenShot shot = ScreenShot::Capture(icon);
    int red = 0;
    for (int y = 0; y < shot.Height(); ++y) {
        for (int x = 0; x < shot.Width(); ++x) {
            const COLORREF c = shot.At(x, y);
            if (GetRValue(c) > 160 && GetGValue(c) < 80 && GetBValue(c) < 80) ++red;
        }
    }
    return static_cast<double>(red) / (shot.Width() * shot.Height());
}

TEST(SetupSequence, FiveStepsRunInOrderOverTheBackdropAndNoToTheFinalQuestionEndsWith0) {
    const std::string setupExe = StageDisk1();
    Process setup = Process::Start(setupExe, FolderOf(setupExe));
    WindowRecorder recorder(setup);

    HWND backdrop = WaitForBackdrop(setup);

    HWND licence = WaitForDialog(setup, "License Agreement");
    ExpectStepDialog(licence, backdrop, "License Agreement");
    PressButton(licence, IDOK);

    HWND destination = WaitForDialog(setup, "Destination Directory");
    ExpectStepDialog(destination, backdrop, "Destination Directory");
    PressButton(destination, IDOK); // the default folder

    HWND group = WaitForDialog(setup, "Program Group", kStepTimeout);
    ExpectStepDialog(group, backdrop, "Program Group");
    PressButton(group, IDOK);

    const MessageBoxInfo question = WaitForMessageBox(setup, kProduct, kStepTimeout);
    EXPECT_EQ(question.Text, kFinalQuestion);
    EXPECT_THAT(question.Buttons, ElementsAre(IDYES, IDNO));
    EXPECT_FALSE(question.HasIcon);
    EXPECT_EQ(question.Owner, nullptr) << "the final question has no owner";
    Answer(question, IDNO);

    EXPECT_EQ(setup.WaitExit(), 0u);
    EXPECT_THAT(recorder.Captions(kDialogClass),
                ElementsAre("License Agreement", "Destination Directory", "Please Stand By...",
                            "Please Stand By...", "Program Group", kProduct));
    for (const SeenWindow& seen : recorder.Seen()) {
        if (seen.ClassName != kDialogClass || seen.Caption == kProduct) continue;
        EXPECT_EQ(seen.Owner, backdrop) << seen.Caption;
        ExpectCentred(seen.Rect, seen.Caption);
    }
    // Answering No starts nothing and removes nothing: the installed program stays.
    EXPECT_TRUE(FileExists(JoinPath(kDefaultDestination, "Herdsman.Exe")));
    EXPECT_FALSE(FileExists(JoinPath(kDefaultDestination, "Herdsman._ML")));
}

TEST(SetupSequence, DecliningTheLicenceShowsTheAbortMessageOverTheBackdropAndNoLaterStep) {
    const std::string setupExe = StageSetup(Artifact("setup_defaults"));
    // No destination was accepted yet, so the clean-up has no folder of its own: files of the two names in
    // the current folder belong to someone else and stay.
    const std::string bystanders[] = {JoinPath(FolderOf(setupExe), "Herdsman.Exe"),
                                      JoinPath(FolderOf(setupExe), "Herdsman._ML")};
    for (const std::string& file : bystanders) CopyFileA(setupExe.c_str(), file.c_str(), FALSE);
    Process setup = Process::Start(setupExe, FolderOf(setupExe));
    WindowRecorder recorder(setup);
    HWND backdrop = WaitForBackdrop(setup);

    HWND licence = WaitForDialog(setup, "License Agreement");
    PressButton(licence, IDCANCEL); // "Exit"
    const MessageBoxInfo confirm = WaitForMessageBox(setup, "Exit " + kProduct);
    Answer(confirm, IDYES);

    const MessageBoxInfo aborted = WaitForMessageBox(setup, kProduct);
    EXPECT_EQ(aborted.Text, kAbortedText);
    EXPECT_THAT(aborted.Buttons, ElementsAre(IDOK));
    EXPECT_FALSE(aborted.HasIcon);
    EXPECT_EQ(aborted.Owner, backdrop) << "the abort message is owned by the backdrop";
    EXPECT_TRUE(IsVisible(backdrop));
    Answer(aborted, IDOK);

    EXPECT_EQ(setup.WaitExit(), 0u);
    EXPECT_THAT(recorder.Captions(kDialogClass), ElementsAre("License Agreement", "Exit " + kProduct, kProduct));
    for (const std::string& file : bystanders) EXPECT_TRUE(FileExists(file)) << file;
}

// A folder whose name the ANSI code page (1252 here) cannot write: the program would get its own path back with
// "?" in it. It says so, before the backdrop, and ends; nothing else is shown.
TEST(SetupSequence, ASetupFolderOutsideTheCodePageIsNamedInAMessageAndTheRunEnds) {
    const std::string setupExe = StageSetup(Artifact("setup_defaults"));
    wchar_t stage[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, FolderOf(setupExe).c_str(), -1, stage, MAX_PATH);
    const std::wstring folder = std::wstring(stage) + L"\\\u30c7\u30a3\u30b9\u30af"; // katakana "disk"
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring program = folder + L"\\SETUP.EXE";
    wchar_t source[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, setupExe.c_str(), -1, source, MAX_PATH);
    ASSERT_TRUE(CopyFileW(source, program.c_str(), FALSE));

    Process setup = Process::StartWide(program, folder);
    WindowRecorder recorder(setup);
    const MessageBoxInfo box = WaitForMessageBox(setup, kProduct);
    EXPECT_EQ(box.Text, kSetupFolderText);
    EXPECT_TRUE(box.HasIcon);
    Answer(box, IDOK);
    EXPECT_EQ(setup.WaitExit(), 0u);
    EXPECT_THAT(recorder.Captions(kDialogClass), ElementsAre(kProduct)) << "the message alone";
    EXPECT_THAT(recorder.Captions("MLSetUp"), ElementsAre()) << "no backdrop";
}

TEST(SetupSequence, WithoutTheLicenceTemplateTheRunEndsAtOnceWithoutAMessage) {
    const std::string setupExe = StageSetup(Artifact("setup_no_license"));
    Process setup = Process::Start(setupExe, FolderOf(setupExe));
    WindowRecorder recorder(setup);
    EXPECT_EQ(setup.WaitExit(), 0u);
    EXPECT_THAT(recorder.Captions(kDialogClass), ElementsAre()) << "no dialog and no message box";
}

TEST(SetupSequence, AMissingGroupTemplateAbortsAfterTheInstallationAndDeletesTheMainProgram) {
    const std::string setupExe = StageDisk1("no_group_dist");
    Process setup = Process::Start(setupExe, FolderOf(setupExe));
    WindowRecorder recorder(setup);
    HWND backdrop = WaitForBackdrop(setup);

    // The recorder polls: let it see each dialog before the dialog is answered and gone.
    const auto answerOnceRecorded = [&](const std::string& caption, std::size_t seenBefore) {
        HWND dialog = WaitForDialog(setup, caption);
        WaitUntil([&] { return recorder.Captions(kDialogClass).size() > seenBefore; }, "the recorder to see " + caption);
        PressButton(dialog, IDOK);
    };
    answerOnceRecorded("License Agreement", 0);
    answerOnceRecorded("Destination Directory", 1);

    const MessageBoxInfo aborted = WaitForMessageBox(setup, kProduct, kStepTimeout);
    EXPECT_EQ(aborted.Text, kAbortedText);
    EXPECT_EQ(aborted.Owner, backdrop);
    // The clean-up ran before the message: the decoded payload under the main program's name is gone, the
    // files split out of it stay, and neither the entry nor the final question came.
    EXPECT_FALSE(FileExists(JoinPath(kDefaultDestination, "Herdsman.Exe")));
    EXPECT_FALSE(FileExists(JoinPath(kDefaultDestination, "Herdsman._ML")));
    EXPECT_TRUE(FileExists(JoinPath(kDefaultDestination, "UnInstal.Exe")));
    Answer(aborted, IDOK);

    EXPECT_EQ(setup.WaitExit(), 0u);
    EXPECT_THAT(recorder.Captions(kDialogClass),
                ElementsAre("License Agreement", "Destination Directory", "Please Stand By...",
                            "Please Stand By...", kProduct));
}

// Whether address lies in the image of the program's own module (the first one a snapshot lists).
bool InProgramImage(DWORD processId, std::uintptr_t address) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32 module{};
    module.dwSize = sizeof module;
    const bool found = Module32First(snapshot, &module);
    CloseHandle(snapshot);
    const auto base = reinterpret_cast<std::uintptr_t>(module.modBaseAddr);
    return found && address >= base && address - base < module.modBaseSize;
}

TEST(FatalErrorReport, AnIoErrorInAWindowProcedureShowsTheReportAndEndsWithExitCode1) {
    Process program = Process::Start(Artifact("herd_fatal_error_program"));
    const MessageBoxInfo report = WaitForMessageBox(program, "Application Error");

    // The error passed up through user32's frames into GuardCallback (the i686 build's DWARF unwinding could
    // not cross them); the address is the raising code's, a full pointer wide: 8 digits on i686, 16 on x86_64.
    const std::regex expected("Exception EInOutError in module herd_fatal_error_program\\.exe at ([0-9A-F]{" +
                              std::to_string(2 * sizeof(void*)) + "})\\.\nFile not found\\.");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(report.Text, match, expected)) << report.Text;
    EXPECT_TRUE(InProgramImage(program.Id(), static_cast<std::uintptr_t>(std::stoull(match[1].str(), nullptr, 16))))
        << report.Text;
    EXPECT_THAT(report.Buttons, ElementsAre(IDOK));
    EXPECT_EQ(report.Owner, nullptr);
    // Task-modal: with no owner, the box disables the program's other windows while it is up.
    HWND probe = FindTopWindow(program.Id(), "HerdFatalErrorProbe", "Probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_FALSE(IsWindowEnabled(probe));
    ASSERT_TRUE(report.HasIcon);
    // Painting is asynchronous: give the icon a moment to appear before judging its colour.
    WaitUntil([&] { return RedShareOfIcon(report.Window) > 0.2; }, "the red stop icon");

    Answer(report, IDOK);
    EXPECT_EQ(program.WaitExit(), 1u);
}

} // namespace
