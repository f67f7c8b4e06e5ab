// The installation proper as a user and the file system see it: the two progress dialogs, the prompts for
// further disks, Cancel and the termination question in the middle of the work, the fatal report for a
// missing first volume, and the files that end up installed, kept or removed.
#include "screens/meter_rules.h"
#include "tests/e2e/install_steps.h"
#include "tests/e2e/product_texts.h"
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

// ---- the sample product ----

TEST(Install, SampleProductInstallsEveryFileAndKeepsExistingLibraryAndDataFiles) {
    const std::string disk = StageDisk("dist", 1);
    // Windows has a Help folder; the test prefix may not.
    CreateDirectoryA(HelpFolder().c_str(), nullptr);
    CreateDirectoryA(kDefaultDestination.c_str(), nullptr);
    WriteFileBytes(InDestination("tapes.lib"), "the user's own tape library");
    WriteFileBytes(InDestination("Herds.dTp"), "the user's own herd data");
    WriteFileBytes(InDestination("README.TXT"), "an old readme that the new one replaces, longer than it is");

    Process setup = StartSetup(disk);
    PassLicenceAndDestination(setup);
    FinishWithoutLaunch(setup);

    const std::string product = Artifact("product");
    ExpectSameBytes(InDestination("Herdsman.Exe"), Artifact("herdsman_exe"));
    ExpectSameBytes(InDestination("UnInstal.Exe"), Artifact("uninstal_exe"));
    for (const char* name : {"HERDSMAN.INI", "BREEDS.DAT", "ORDER.TXT", "README.TXT"})
        ExpectSameBytes(InDestination(name), JoinPath(product, name));
    ExpectSameBytes(JoinPath(HelpFolder(), "HERDSMAN.HLP"), JoinPath(product, "HERDSMAN.HLP"));
    EXPECT_FALSE(FileExists(InDestination("HERDSMAN.HLP")));
    EXPECT_EQ(ReadFileBytes(InDestination("TAPES.LIB")), "the user's own tape library");
    EXPECT_EQ(ReadFileBytes(InDestination("HERDS.DTP")), "the user's own herd data");
    EXPECT_FALSE(FileExists(InDestination("Herdsman._ML"))) << "the joined archive is deleted";
}

// The sample product's run up to the termination question in the assembly dialog, answered as given.
Process AnswerTerminationDuringAssembly(int answer) {
    Process setup = StartSetup(StageDisk("dist", 1));
    PassLicenceAndDestination(setup);
    CancelAssemblyAsSoonAsItAppears(setup);
    AnswerConfirmation(setup, answer);
    return setup;
}

void ExpectArchiveAndPayloadGone() {
    EXPECT_FALSE(FileExists(InDestination("Herdsman._ML")));
    EXPECT_FALSE(FileExists(InDestination("Herdsman.Exe")));
}

TEST(Install, TerminationAnsweredNoKeepsGoingAndYesDuringDecodingAborts) {
    Process setup = AnswerTerminationDuringAssembly(IDNO);

    // The assembly went on: the decoding dialog follows, and there the same question is asked again.
    HWND decoding = WaitForProgress(setup, kDecodingLabel);
    PressButton(decoding, IDCANCEL);
    AnswerConfirmation(setup, IDNO);
    EXPECT_TRUE(IsWindow(decoding)) << "No keeps the decoding going";
    PressButton(decoding, IDCANCEL);
    AnswerConfirmation(setup, IDYES);

    ExpectAbortAndCleanEnd(setup);
    ExpectArchiveAndPayloadGone();
    EXPECT_FALSE(FileExists(InDestination("UnInstal.Exe"))) << "the split never ran";
}

TEST(Install, TerminationConfirmedDuringAssemblyAbortsAndDeletesThePartialArchive) {
    Process setup = AnswerTerminationDuringAssembly(IDYES);
    ExpectAbortAndCleanEnd(setup);
    ExpectArchiveAndPayloadGone();
}

TEST(Install, AMissingFirstVolumeIsAFatalErrorWithoutCleanUp) {
    const std::string folder = MakeTempFolder("nofirst");
    CopyFileTo(JoinPath(JoinPath(Artifact("dist"), "disk1"), "SETUP.EXE"), folder);
    Process setup = StartSetup(folder);
    PassLicenceAndDestination(setup);

    const MessageBoxInfo report = WaitForMessageBox(setup, "Application Error");
    EXPECT_TRUE(std::regex_match(report.Text,
                                 std::regex("Exception EInOutError in module SETUP\\.EXE at [0-9A-Fa-f]+\\.\nFile not found\\.")))
        << report.Text;
    EXPECT_TRUE(report.HasIcon);
    Answer(report, IDOK);
    EXPECT_EQ(setup.WaitExit(), 1u);
    EXPECT_TRUE(FolderExists(kDefaultDestination)) << "nothing is cleaned up";
    EXPECT_FALSE(FileExists(InDestination("Herdsman._ML"))) << "the archive is created after the first volume opens";
}

// ---- the three-volume test product ----

TEST(Install, ThreeVolumesPromptForTheMissingDisksAndInstallOnceTheyAreThere) {
    const std::string folder = StageDisk("triple", 1);
    Process setup = StartSetup(folder);
    PassLicenceAndDestination(setup);
    HWND assembly = WaitForProgress(setup, kAssemblyLabel);

    MessageBoxInfo prompt = WaitForOwnedBox(setup, assembly, kProduct);
    ExpectPlainBox(prompt, "Please Insert Disk number 2", {IDOK, IDCANCEL});
    Answer(prompt, IDOK);
    const MessageBoxInfo wrongDisk = WaitForOwnedBox(setup, assembly, "");
    ExpectPlainBox(wrongDisk, kWrongDiskText, {IDOK});
    Answer(wrongDisk, IDOK);

    // Asked again; now the disk is "inserted".
    prompt = WaitForOwnedBox(setup, assembly, kProduct);
    EXPECT_EQ(prompt.Text, "Please Insert Disk number 2");
    CopyFolder(StageDisk("triple", 2), folder);
    Answer(prompt, IDOK);

    // The third disk goes in while its prompt is up, and the user then presses Cancel: the volume exists, so
    // it is copied all the same.
    prompt = WaitForOwnedBox(setup, assembly, kProduct);
    ExpectPlainBox(prompt, "Please Insert Disk number 3", {IDOK, IDCANCEL});
    CopyFolder(StageDisk("triple", 3), folder);
    Answer(prompt, IDCANCEL);

    FinishWithoutLaunch(setup);
    ExpectTheTripleFilesInstalled();
    EXPECT_FALSE(FileExists(InDestination("Herdsman._ML")));
}

TEST(Install, ThreeVolumesAlreadyBesideTheSetupProgramNeedNoPrompt) {
    const std::string folder = StageDisk("triple", 1);
    CopyFolder(StageDisk("triple", 2), folder);
    CopyFolder(StageDisk("triple", 3), folder);
    Process setup = StartSetup(folder);
    PassLicenceAndDestination(setup);
    // A prompt would hold the assembly dialog; the group dialog comes only when none was needed.
    FinishWithoutLaunch(setup);
    ExpectSameBytes(InDestination("TRIPLE.DAT"), JoinPath(Artifact("triple_files"), "TRIPLE.DAT"));
}

// The size of a file, or -1 when there is none.
std::int64_t SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<std::int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// Presses Cancel while the first volume is copied, so that the question is asked from the work's own queue
// drain and answered before the volume ends. A Cancel handled before the work message would let the whole
// work run inside the question's message loop, prompts included. So the setup's thread is let run in short
// steps until its assembly dialog is shown (it is shown after initialisation, when the work message is
// queued ahead of anything posted later), and the command is posted while the thread is held with less
// than the whole first volume in the archive.
void CancelDuringTheFirstVolume(const Process& setup, std::int64_t firstVolumeSize) {
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    ProgressSearch search{setup.Id(), nullptr};
    while (search.Found == nullptr) {
        if (std::chrono::steady_clock::now() > deadline) throw DriverError("the assembly dialog did not appear");
        EnumWindows(FindAssemblyDialog, reinterpret_cast<LPARAM>(&search));
    }
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(search.Found, nullptr));
    if (thread == nullptr) throw DriverError("cannot hold the setup's thread");
    std::string failure = "the assembly dialog was not shown in time";
    while (std::chrono::steady_clock::now() < deadline) {
        SuspendThread(thread);
        if (IsWindowVisible(search.Found)) {
            const std::int64_t joined = SizeOf(InDestination("Herdsman._ML"));
            const bool inTime = joined < firstVolumeSize;
            if (inTime) PostMessageA(search.Found, WM_COMMAND, IDCANCEL, 0);
            ResumeThread(thread);
            failure = inTime ? "" : "the first volume was copied before Cancel could be pressed";
            break;
        }
        ResumeThread(thread);
    }
    CloseHandle(thread);
    if (!failure.empty()) throw DriverError(failure);
}

// Yes during the first volume: the second disk is not asked for (a prompt would be the next box with the
// product's caption), and the installation aborts.
TEST(Install, TerminationConfirmedDuringTheFirstOfThreeVolumesAsksForNoFurtherDisk) {
    const std::string folder = StageDisk("triple", 1);
    Process setup = StartSetup(folder);
    PassLicenceAndDestination(setup);
    CancelDuringTheFirstVolume(setup, SizeOf(JoinPath(folder, "Herdsman.001")));
    AnswerConfirmation(setup, IDYES);
    ExpectAbortAndCleanEnd(setup);
    ExpectArchiveAndPayloadGone();
}

TEST(Install, GivingUpOnTheSecondDiskAbortsAndDeletesThePartialArchive) {
    Process setup = StartSetup(StageDisk("triple", 1));
    PassLicenceAndDestination(setup);
    HWND assembly = WaitForProgress(setup, kAssemblyLabel);
    const MessageBoxInfo prompt = WaitForOwnedBox(setup, assembly, kProduct);
    EXPECT_EQ(prompt.Text, "Please Insert Disk number 2");
    EXPECT_TRUE(FileExists(InDestination("Herdsman._ML"))) << "the first volume is joined while the prompt waits";
    Answer(prompt, IDCANCEL);

    ExpectAbortAndCleanEnd(setup);
    ExpectArchiveAndPayloadGone();
}

// A point of the meter's bar row right of the frame, near the dialog's right edge: only a bar drawn for a
// percentage above 100 reaches it, red, or white where the platform turns the white rectangle, whose left
// edge then lies right of its right edge, around (Wine does). It must lie outside the prompt box.
POINT BeyondTheFrame(HWND dialog, const MessageBoxInfo& prompt) {
    const RECT frame = WindowRect(GetDlgItem(dialog, 101));
    RECT client;
    GetClientRect(dialog, &client);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const POINT point{client.right - 3, (frame.top + frame.bottom) / 2};
    const RECT box = WindowRect(prompt.Window);
    if (point.x <= frame.right || PtInRect(&box, point)) throw DriverError("no uncovered point beyond the frame");
    return point;
}

// With a meter total below the first volume's size, the first volume's blocks draw percentages above 100
// and the later volumes, capped, draw nothing. The prompts hold the work, so each look is taken at rest.
TEST(Install, TheFirstVolumeDrawsPercentagesAbove100AndTheLaterOnesAreCapped) {
    const std::string folder = StageDisk("triple_overfull", 1);
    ASSERT_GT(SizeOf(JoinPath(folder, "Herdsman.001")), 1024);
    Process setup = StartSetup(folder);
    PassLicenceAndDestination(setup);
    HWND assembly = WaitForProgress(setup, kAssemblyLabel);

    MessageBoxInfo prompt = WaitForOwnedBox(setup, assembly, kProduct);
    EXPECT_EQ(prompt.Text, "Please Insert Disk number 2");
    const POINT beyond = BeyondTheFrame(assembly, prompt);
    const auto drawnBeyond = [&] {
        const COLORREF colour = ScreenPixel(beyond.x, beyond.y);
        return colour == RGB(255, 0, 0) || colour == RGB(255, 255, 255);
    };
    WaitUntil(drawnBeyond, "the meter drawn beyond its frame");
    // Repainted, the dialog loses the bar (the meter takes no part in painting): only a new draw brings it back.
    RedrawWindow(assembly, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    WaitUntil([&] { return !drawnBeyond(); }, "the repainted dialog");
    CopyFolder(StageDisk("triple_overfull", 2), folder);
    Answer(prompt, IDOK);

    prompt = WaitForOwnedBox(setup, assembly, kProduct);
    EXPECT_EQ(prompt.Text, "Please Insert Disk number 3");
    std::this_thread::sleep_for(Millis{300}); // painting is asynchronous: give a stray draw time to show
    EXPECT_FALSE(drawnBeyond()) << "the second volume drew the meter";
    CopyFolder(StageDisk("triple_overfull", 3), folder);
    Answer(prompt, IDOK);
    FinishWithoutLaunch(setup);
}

// ---- the meter's pixels ----

// The host shows the real "IProgress" template, prepares the meter and draws done/total once.
TEST(Install, MeterDrawsTheRedBarToItsWidthAndThePercentageInArial) {
    struct Case {
        int done, total;
        const char* text;
    };
    for (const Case& c : {Case{1, 8, "12%"}, Case{27, 200, "14%"}, Case{3, 4, "75%"}}) {
        SCOPED_TRACE(c.text);
        Process host = Process::Start(Artifact("install_meter_host"), "",
                                      std::to_string(c.done) + " " + std::to_string(c.total));
        HWND dialog = WaitForDialog(host, "Meter drawn");

        const RECT frameRect = WindowRect(Item(dialog, 101));
        const RECT dialogRect = WindowRect(dialog);
        const MeterGeometry g = ComputeMeterGeometry(
            {frameRect.left, frameRect.top, frameRect.right, frameRect.bottom},
            {dialogRect.left, dialogRect.top, dialogRect.right, dialogRect.bottom}, GetSystemMetrics(SM_CXBORDER),
            GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYBORDER));
        const int width = MeterBarWidth(c.done, c.total, g.BarSpan);
        POINT origin{0, 0};
        ClientToScreen(dialog, &origin);
        const int row = origin.y + g.BarTop + 1;
        const int left = origin.x + g.BarLeft;

        WaitForPixel(left + width - 1, row, RGB(255, 0, 0));
        EXPECT_EQ(ScreenPixel(left, row), RGB(255, 0, 0));
        EXPECT_EQ(ScreenPixel(left + width, row), RGB(255, 255, 255)) << "the red bar ends after " << width;
        EXPECT_EQ(ScreenPixel(origin.x + g.BarRight - 1, row), RGB(255, 255, 255));

        // The same text drawn here, in the same font over the same two rectangles, must match pixel for pixel.
        const RECT area{origin.x + g.BarLeft, origin.y + g.BarTop, origin.x + g.BarRight, origin.y + g.BarBottom};
        const ScreenShot shot = ScreenShot::Capture(area);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = shot.Width();
        info.bmiHeader.biHeight = -shot.Height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ savedBitmap = SelectObject(memory, bitmap);
        const RECT red{0, 0, width, shot.Height()};
        const RECT white{width, 0, shot.Width(), shot.Height()};
        HBRUSH redBrush = CreateSolidBrush(RGB(255, 0, 0));
        HBRUSH whiteBrush = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(memory, &red, redBrush);
        FillRect(memory, &white, whiteBrush);
        HFONT font = CreateFontA(16, 0, 0, 0, 0, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, "Arial");
        HGDIOBJ savedFont = SelectObject(memory, font);
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, RGB(0, 0, 0));
        TextOutA(memory, g.TextX - g.BarLeft, g.TextY - g.BarTop, c.text, static_cast<int>(std::strlen(c.text)));
        GdiFlush();
        int differing = 0;
        int black = 0;
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        for (int y = 0; y < shot.Height(); ++y) {
            for (int x = 0; x < shot.Width(); ++x) {
                const std::uint32_t p = pixels[y * shot.Width() + x] & 0xFFFFFF;
                const COLORREF expected = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                if (expected == RGB(0, 0, 0)) ++black;
                if (shot.At(x, y) != expected) ++differing;
            }
        }
        SelectObject(memory, savedFont);
        DeleteObject(font);
        SelectObject(memory, savedBitmap);
        DeleteObject(bitmap);
        DeleteObject(redBrush);
        DeleteObject(whiteBrush);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        EXPECT_GT(black, 20) << "the reference shows text";
        EXPECT_EQ(differing, 0) << "the meter's text and bar differ from \"" << c.text << "\" at width " << width;

        PressButton(dialog, IDCANCEL);
        EXPECT_EQ(host.WaitExit(), 0u);
    }
}

} // namespace
