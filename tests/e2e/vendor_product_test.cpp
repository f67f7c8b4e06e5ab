// A vendor's product made without a compiler: herdpack build wrote QuillKeeper's record into the installed setup
// stub and its file list into the installed uninstaller stub (tests/e2e/vendor_tests.cmake). The setup program
// shows the product's own names, texts and colours, asks for its second disk, installs its files; the
// uninstaller it installed removes them again.
#include "screens/backdrop_rules.h"
#include "tests/e2e/install_steps.h"
#include "tests/e2e/uninstall_driver.h"

#include <gtest/gtest.h>

#include <string>

using namespace e2e;

namespace {

const std::string kQuill = "QuillKeeper";
const std::string kQuillFolder = "C:\\Program Files\\QuillKeeper";
const std::string kQuillEntry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuillKeeper";

std::string InQuill(const std::string& name) { return JoinPath(kQuillFolder, name); }

TEST(VendorProduct, InstallsFromTwoDisksWithItsOwnRecordAndItsUninstallerRemovesIt) {
    const std::string folder = StageDisk("quill", 1);
    Process setup = StartSetup(folder);
    PressButton(WaitForDialog(setup, "License Agreement"), IDOK);
    HWND destination = WaitForDialog(setup, "Destination Directory");
    // The dialog shows the folder in capitals, as it shows the sample's.
    EXPECT_EQ(ItemText(destination, kDestinationEdit), "C:\\PROGRAM FILES\\QUILLKEEPER");
    // The backdrop's gradient starts at the product's own top colour, and it shows the product's own logo
    // (tests/e2e/products/quill/make-art.py draws it: two greens, a white stroke).
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const ScreenPoint logo = LogoPosition(width, GetSystemMetrics(SM_CYSCREEN));
    const auto logoShows = [&] {
        return ScreenPixel(width - 1, 0) == RGB(0x20, 0x60, 0x20) &&
               ScreenPixel(logo.X + 5, logo.Y + 60) == RGB(0x30, 0x90, 0x30) &&
               ScreenPixel(logo.X + 150, logo.Y + 60) == RGB(0x20, 0x70, 0x60) &&
               ScreenPixel(logo.X + 102, logo.Y + 33) == RGB(255, 255, 255);
    };
    WaitUntil(logoShows, "QuillKeeper's gradient and logo on the backdrop");
    PressButton(destination, IDOK);

    HWND assembly = WaitForProgress(setup, kAssemblyLabel);
    const MessageBoxInfo prompt = WaitForOwnedBox(setup, assembly, kQuill);
    ExpectPlainBox(prompt, "Please Insert Disk number 2", {IDOK, IDCANCEL});
    CopyFolder(StageDisk("quill", 2), folder);
    Answer(prompt, IDOK);

    HWND group = WaitForDialog(setup, "Program Group", kWorkTimeout);
    EXPECT_EQ(ItemText(group, kGroupEdit), "QuillKeeper Tools");
    PressButton(group, IDOK);
    const MessageBoxInfo question = WaitForMessageBox(setup, kQuill);
    EXPECT_EQ(question.Text, "QuillKeeper is ready.\r\n\r\nStart QuillKeeper?");
    Answer(question, IDNO);
    EXPECT_EQ(setup.WaitExit(), 0u);

    const std::string files = Artifact("quill_files");
    ExpectSameBytes(InQuill("Quill.Exe"), Artifact("herdsman_exe"));
    ExpectSameBytes(InQuill("NIBS.TXT"), JoinPath(files, "NIBS.TXT"));
    ExpectSameBytes(InQuill("INKS.DTP"), JoinPath(files, "INKS.DTP"));
    ExpectSameBytes(JoinPath(HelpFolder(), "QUILL.HLP"), JoinPath(files, "QUILL.HLP"));
    EXPECT_FALSE(FileExists(InQuill("Quill._ML")));
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kQuillEntry, "Publisher"), "Inkwell Software Ltd.");
    EXPECT_EQ(RegistryString(HKEY_LOCAL_MACHINE, kQuillEntry, "DisplayVersion"), "2.5");

    // The uninstaller knows this product's files from the list that herdpack wrote into its stub: it asks about
    // the data file, keeps it on No, and removes the rest.
    const auto command = RegistryString(HKEY_LOCAL_MACHINE, kQuillEntry, "UnInstallString");
    ASSERT_TRUE(command);
    const UninstallRun removal = RunUninstaller(*command, kQuill);
    EXPECT_NE(removal.DataQuestion.find("INKS.DTP"), std::string::npos) << removal.DataQuestion;
    for (const char* name : {"Quill.Exe", "NIBS.TXT", "UnInstal.Exe"}) EXPECT_FALSE(FileExists(InQuill(name))) << name;
    EXPECT_FALSE(FileExists(JoinPath(HelpFolder(), "QUILL.HLP")));
    EXPECT_TRUE(FileExists(InQuill("INKS.DTP"))) << "kept: it may hold the user's data";
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kQuillEntry));
}

} // namespace
