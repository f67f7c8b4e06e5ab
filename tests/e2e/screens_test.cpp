// Scenarios of the licence, destination and group dialogs, driven the way a user drives them: Enter,
// Escape and the close box, the agreement text read back from its box, the destination rules. The
// licence and destination run inside SETUP.EXE; where the state a dialog leaves matters (DestinationDir,
// GroupName), the dialog runs alone in a host program that reports it.
#include "tests/e2e/product_texts.h"
#include "tests/e2e/ui_driver.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

// The Enter key as the dialog's modal loop sees it: IsDialogMessage presses the default button.
void PressEnter(HWND dialog) {
    PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageA(dialog, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC01C0001u));
}

// Starts a copy of the setup program from a folder of its own, so that its folder holds nothing else; the
// folder is also its current one.
Process StartSetupIn(const std::string& folder, const std::string& key = "setup_defaults") {
    CopyFileTo(Artifact(key), folder);
    return Process::Start(JoinPath(folder, "SETUP.EXE"), folder);
}

Process StartSetup(const std::string& key = "setup_defaults") { return StartSetupIn(MakeTempFolder("screens"), key); }

HWND WaitForLicence(const Process& setup) { return WaitForDialog(setup, "License Agreement"); }

HWND AgreeAndWaitForDestination(const Process& setup) {
    PressButton(WaitForLicence(setup), IDOK);
    return WaitForDialog(setup, "Destination Directory");
}

// The agreement box is the only child that the dialog creates itself: it has no control id.
HWND AgreementBox(HWND licence) {
    HWND box = nullptr;
    WaitUntil([&] { return (box = GetDlgItem(licence, 0)) != nullptr; }, "the agreement box");
    return box;
}

void ExpectCentred(HWND dialog) {
    const RECT rect = WindowRect(dialog);
    const SIZE screen = ScreenSize();
    EXPECT_EQ(rect.left, screen.cx / 2 - (rect.right - rect.left) / 2);
    EXPECT_EQ(rect.top, screen.cy / 2 - (rect.bottom - rect.top) / 2);
}

// Answers the termination question; the box has no owner and no icon.
void AnswerConfirmation(const Process& setup, int answer) {
    const MessageBoxInfo box = WaitForMessageBox(setup, "Exit " + kProduct);
    EXPECT_EQ(box.Text, kConfirmText);
    EXPECT_EQ(box.Buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(box.Owner, nullptr);
    EXPECT_FALSE(box.HasIcon);
    Answer(box, answer);
}

void ExpectAbortMessageAndCleanEnd(Process& setup) {
    const MessageBoxInfo box = WaitForMessageBox(setup, kProduct);
    EXPECT_EQ(box.Text, kAbortedText);
    Answer(box, IDOK);
    EXPECT_EQ(setup.WaitExit(), 0u);
}

// A dialog that refused its input stays open: give it time to end, then look again.
void ExpectStillOpen(HWND dialog) {
    std::this_thread::sleep_for(Millis{400});
    EXPECT_TRUE(IsWindow(dialog) && IsVisible(dialog));
}

// A dialog run on its own by the host program, which writes what the dialog left in the install state.
struct HostedDialog {
    e2e::Process Process;
    std::string Folder;
};

// The host's report: one "name=value" line each.
using HostReport = std::map<std::string, std::string>;

HostedDialog StartHosted(const std::string& templateName) {
    const std::string host = Artifact("screens_dialog_host");
    const std::string folder = MakeTempFolder("host");
    CopyFileTo(host, folder);
    const std::string program = JoinPath(folder, host.substr(host.find_last_of('\\') + 1));
    return {Process::Start(program, folder, templateName + " " + JoinPath(folder, "report.txt")), folder};
}

HostReport FinishHosted(HostedDialog& hosted, Millis timeout = kDefaultTimeout) {
    EXPECT_EQ(hosted.Process.WaitExit(timeout), 0u);
    std::istringstream lines(ReadFileBytes(JoinPath(hosted.Folder, "report.txt")));
    HostReport report;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
}

// ---- licence ----

TEST(Licence, ShowsTheAgreementReadOnlyAndEnterAgrees) {
    Process setup = StartSetup();
    const HWND licence = WaitForLicence(setup);
    ExpectCentred(licence);
    const HWND box = AgreementBox(licence);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(box, GWL_STYLE)), 0x50210804u); // a tab stop, for the keys
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(box, GWL_EXSTYLE)) & WS_EX_CLIENTEDGE, DWORD{WS_EX_CLIENTEDGE});
    // Placed in pixels of the dialog's client area, not in dialog units.
    POINT client{0, 0};
    ClientToScreen(licence, &client);
    const RECT boxRect = WindowRect(box);
    EXPECT_EQ(boxRect.left - client.x, 10);
    EXPECT_EQ(boxRect.top - client.y, 30);
    EXPECT_EQ(boxRect.right - boxRect.left, 380);
    EXPECT_EQ(boxRect.bottom - boxRect.top, 200);
    const std::string text = WindowText(box);
    EXPECT_EQ(text.rfind("You may only use the TapeHerdsman software ", 0), 0u) << text.substr(0, 80);
    int names = 0;
    for (std::size_t at = text.find(kProduct); at != std::string::npos; at = text.find(kProduct, at + 1)) ++names;
    EXPECT_EQ(names, 18);
    EXPECT_NE(text.find("\r\n\r\nLICENSE TO USE \r\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nACKNOWLEDGMENT\r\n\r\n"), std::string::npos);

    // Typing into the box changes nothing.
    PostMessageA(box, WM_CHAR, 'x', 1);
    PostMessageA(box, WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(WindowText(box), text);

    PressEnter(licence);
    const HWND destination = WaitForDialog(setup, "Destination Directory");
    EXPECT_FALSE(IsWindow(licence));
    EXPECT_NE(destination, nullptr);
}

TEST(Licence, EscapeAsksAndNoKeepsTheDialogThenTheCloseBoxAndYesEndTheRun) {
    Process setup = StartSetup();
    const HWND licence = WaitForLicence(setup);
    const std::string text = WindowText(AgreementBox(licence));

    PressEscape(licence);
    AnswerConfirmation(setup, IDNO);
    ExpectStillOpen(licence);
    EXPECT_EQ(WindowText(AgreementBox(licence)), text);

    PressCloseBox(licence);
    AnswerConfirmation(setup, IDYES);
    ExpectAbortMessageAndCleanEnd(setup);
    EXPECT_FALSE(FolderExists(kDefaultDestination));
}

// ---- destination ----

TEST(Destination, OffersTheDefaultCentredUnderItsOwnCaption) {
    Process setup = StartSetup();
    const HWND destination = AgreeAndWaitForDestination(setup);
    ExpectCentred(destination);
    // The control types capitals; what it shows is the default in whatever case its style gives it.
    EXPECT_EQ(Upper(ItemText(destination, kDestinationEdit)), Upper(kDefaultDestination));
}

TEST(Destination, RefusedTextsKeepTheDialogAndCreateNothing) {
    const std::string existing = MakeTempFolder("existing");
    struct Case {
        const char* what;
        std::string text;
        bool smallLetters; // the control's capitals style is taken away first, so the check itself sees them
    };
    const Case cases[] = {
        {"empty", "", false},
        {"one character", "C", false},
        {"digit first", "1:\\TAPE", false},
        {"blank first", " C:\\TAPE", false},
        {"backslash first", "\\TAPE", false},
        {"small drive letter", "c:\\tape", true},
        {"no backslash after the colon", "C:TAPE", false},
        {"a trailing blank", "C:\\TAPE ", false},
        {"trailing dots", "C:\\TAPE..", false},
        {"two levels below an existing folder", JoinPath(JoinPath(existing, "ONE"), "TWO"), false},
    };
    const std::string setupFolder = MakeTempFolder("screens");
    Process setup = StartSetupIn(setupFolder);
    const HWND destination = AgreeAndWaitForDestination(setup);
    const HWND edit = Item(destination, kDestinationEdit);
    const LONG_PTR style = GetWindowLongPtrA(edit, GWL_STYLE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowLongPtrA(edit, GWL_STYLE, c.smallLetters ? style & ~static_cast<LONG_PTR>(ES_UPPERCASE) : style);
        SetItemText(destination, kDestinationEdit, c.text);
        const std::string shown = ItemText(destination, kDestinationEdit);
        EXPECT_EQ(shown, c.smallLetters ? c.text : Upper(c.text));
        PressButton(destination, IDOK);
        ExpectStillOpen(destination);
        EXPECT_EQ(ItemText(destination, kDestinationEdit), shown);
    }
    EXPECT_FALSE(FolderExists(JoinPath(existing, "ONE")));
    EXPECT_FALSE(FolderExists("C:\\TAPE"));
    EXPECT_FALSE(FolderExists(JoinPath(setupFolder, "TAPE"))) << "\"C:TAPE\" names a folder in the current one";
    EXPECT_FALSE(FolderExists(kDefaultDestination));
}

TEST(Destination, AcceptedTextsEndTheDialogInsideTheFolder) {
    const std::string existing = MakeTempFolder("existing");
    struct Case {
        const char* what;
        std::string text; // empty: keep the default
        std::string destination;
        bool folderIsCurrent;
    };
    const Case cases[] = {
        {"the default, its parent existing", "", Upper(kDefaultDestination), true},
        {"an existing folder", existing, Upper(existing), true},
        {"one level below an existing folder", JoinPath(existing, "NEW"), Upper(JoinPath(existing, "NEW")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostedDialog hosted = StartHosted("Main");
        const HWND destination = WaitForDialog(hosted.Process, "Destination Directory");
        if (!c.text.empty()) SetItemText(destination, kDestinationEdit, c.text);
        PressEnter(destination);
        const HostReport report = FinishHosted(hosted);
        EXPECT_EQ(report.at("Result"), "1");
        EXPECT_EQ(report.at("DestinationDir"), c.destination);
        EXPECT_TRUE(FolderExists(c.destination));
        EXPECT_EQ(Upper(report.at("CurrentDir")), Upper(c.destination));
    }
}

// Answers the box that a refused folder shows, and sees the dialog stay.
void ExpectRefusal(const Process& process, HWND destination, const std::string& text) {
    const MessageBoxInfo box = WaitForMessageBox(process, kProduct);
    EXPECT_EQ(box.Text, text);
    EXPECT_EQ(box.Buttons, (std::vector<int>{IDOK}));
    EXPECT_EQ(box.Owner, destination);
    Answer(box, IDOK);
    ExpectStillOpen(destination);
}

// A drive's or a share's top folder is where every user may add files: refused with a text that says so, as
// typed ("C:" too, which would enter the drive's current folder and install into its root) and as resolved.
TEST(Destination, TopFoldersOfDrivesAndSharesAreRefusedWithTheirText) {
    const char* const roots[] = {"C:\\", "C:", "C:\\\\", "Z:\\", "C:\\TAPE\\..", "\\\\SERVER\\SHARE"};
    Process setup = StartSetup();
    const HWND destination = AgreeAndWaitForDestination(setup);
    for (const char* root : roots) {
        SCOPED_TRACE(root);
        SetItemText(destination, kDestinationEdit, root);
        PressButton(destination, IDOK);
        ExpectRefusal(setup, destination, RootFolderText(root));
    }
    EXPECT_FALSE(FolderExists("C:\\TAPE"));
    EXPECT_FALSE(FolderExists(kDefaultDestination));
}

// Whether an entry of the folder's list lets everyone, the users or the authenticated users change it or what is
// made in it: what Wine shows of a folder's list (it keeps the Unix mode, not a list).
bool OthersMayChange(const std::string& folder) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        throw DriverError("cannot read the list of " + folder);
    bool others = dacl == nullptr;
    for (DWORD index = 0; dacl != nullptr && index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        GetAce(dacl, index, &entry);
        const auto* allow = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if (allow->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        PSID sid = const_cast<DWORD*>(&allow->SidStart);
        constexpr ACCESS_MASK kChange = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                        WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
        if ((allow->Mask & kChange) && (IsWellKnownSid(sid, WinWorldSid) || IsWellKnownSid(sid, WinBuiltinUsersSid) ||
                                        IsWellKnownSid(sid, WinAuthenticatedUserSid)))
            others = true;
    }
    LocalFree(descriptor);
    return others;
}

// A folder that everyone may change, as a folder someone made beforehand may be.
std::string FolderEveryoneMayChange(const std::string& hint) {
    const std::string folder = MakeTempFolder(hint);
    PSECURITY_DESCRIPTOR open = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open, nullptr);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(open, &present, &dacl, &defaulted);
    const DWORD status = SetNamedSecurityInfoA(const_cast<char*>(folder.c_str()), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
    LocalFree(open);
    if (status != ERROR_SUCCESS || !OthersMayChange(folder)) throw DriverError("cannot open " + folder + " to all");
    return folder;
}

// An existing folder that others than the administrators may change is not used as it stands: No goes back to
// the dialog with the folder unchanged; Yes gives it the list of a folder the setup program creates (what Wine
// keeps of it: nobody else may change it) and takes it, with the files already in it.
TEST(Destination, AFolderOthersMayChangeIsTakenOnlyOnceTheUserLetsItBeProtected) {
    const std::string folder = FolderEveryoneMayChange("open");
    WriteFileBytes(JoinPath(folder, "ALREADY.TXT"), "a file that was there before");
    HostedDialog hosted = StartHosted("Main");
    const HWND destination = WaitForDialog(hosted.Process, "Destination Directory");
    SetItemText(destination, kDestinationEdit, folder);
    const std::string shown = ItemText(destination, kDestinationEdit);
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        PressButton(destination, IDOK);
        const MessageBoxInfo box = WaitForMessageBox(hosted.Process, kProduct);
        EXPECT_EQ(box.Text, OpenFolderText(shown));
        EXPECT_EQ(box.Buttons, (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(box.Owner, destination);
        Answer(box, answer);
        if (answer == IDNO) {
            ExpectStillOpen(destination);
            EXPECT_TRUE(OthersMayChange(folder)) << "No changed the folder's list";
        }
    }
    const HostReport report = FinishHosted(hosted);
    EXPECT_EQ(report.at("Result"), "1");
    EXPECT_EQ(Upper(report.at("DestinationDir")), Upper(folder));
    EXPECT_FALSE(OthersMayChange(folder)) << "the folder's list still lets others change it";
    EXPECT_EQ(ReadFileBytes(JoinPath(folder, "ALREADY.TXT")), "a file that was there before");
}

// A folder that is a link leads elsewhere: refused with its text. Wine 8 makes no junction (its
// FSCTL_SET_REPARSE_POINT says "not supported"; CreateSymbolicLink does nothing), but shows a Unix symbolic link
// to a folder as a folder that is a reparse point, as Windows shows a junction; the host's ln makes one.
TEST(Destination, AFolderThatIsALinkIsRefusedWithItsText) {
    const std::string parent = MakeTempFolder("linked");
    const std::string target = MakeTempFolder("target");
    const std::string link = JoinPath(parent, "LINKED");
    // Wine gives no process handle to wait for on a Unix program: the link shows when it is made.
    std::string command = "ln -s \"" + HostPath(target) + "\" \"" + HostPath(link) + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(CreateProcessA("Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started))
        << command;
    for (HANDLE handle : {started.hProcess, started.hThread})
        if (handle != nullptr) CloseHandle(handle);
    WaitUntil([&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; }, "the link " + link);
    ASSERT_NE(GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << link << " is no reparse point";

    Process setup = StartSetup();
    const HWND destination = AgreeAndWaitForDestination(setup);
    SetItemText(destination, kDestinationEdit, link);
    const std::string shown = ItemText(destination, kDestinationEdit);
    PressButton(destination, IDOK);
    ExpectRefusal(setup, destination, LinkedFolderText(shown));
    EXPECT_TRUE(ListFolder(target).empty()) << "something was made through the link";
}

TEST(Destination, CancelKeepsTheProgramFolderOrTheLastRefusedText) {
    HostedDialog untouched = StartHosted("Main");
    PressEscape(WaitForDialog(untouched.Process, "Destination Directory"));
    AnswerConfirmation(untouched.Process, IDYES);
    EXPECT_EQ(FinishHosted(untouched).at("DestinationDir"), untouched.Folder + "\\");

    HostedDialog refused = StartHosted("Main");
    const HWND destination = WaitForDialog(refused.Process, "Destination Directory");
    SetItemText(destination, kDestinationEdit, "1:\\NOWHERE");
    PressButton(destination, IDOK);
    ExpectStillOpen(destination);
    PressCloseBox(destination);
    AnswerConfirmation(refused.Process, IDYES);
    const HostReport report = FinishHosted(refused);
    EXPECT_EQ(report.at("Result"), "0");
    EXPECT_EQ(report.at("DestinationDir"), "1:\\NOWHERE");
}

TEST(Destination, TypedSmallLettersArriveAsCapitals) {
    Process setup = StartSetup();
    const HWND destination = AgreeAndWaitForDestination(setup);
    const HWND edit = Item(destination, kDestinationEdit);
    SetItemText(destination, kDestinationEdit, "");
    for (const char typed : std::string("c:\\typed")) PostMessageA(edit, WM_CHAR, static_cast<WPARAM>(typed), 1);
    WaitUntil([&] { return ItemText(destination, kDestinationEdit).size() == 8; }, "the typed text");
    EXPECT_EQ(ItemText(destination, kDestinationEdit), "C:\\TYPED");
    PressButton(destination, IDOK);
    WaitGone(destination);
    EXPECT_TRUE(FolderExists("C:\\TYPED"));
}

TEST(Destination, EscapeAsksAndNoKeepsTheDialogThenTheCloseBoxAndYesEndTheRun) {
    Process setup = StartSetup();
    const HWND destination = AgreeAndWaitForDestination(setup);
    SetItemText(destination, kDestinationEdit, "C:\\KEPT");

    PressEscape(destination);
    AnswerConfirmation(setup, IDNO);
    ExpectStillOpen(destination);
    EXPECT_EQ(ItemText(destination, kDestinationEdit), "C:\\KEPT");

    PressCloseBox(destination);
    AnswerConfirmation(setup, IDYES);
    ExpectAbortMessageAndCleanEnd(setup);
    EXPECT_FALSE(FolderExists("C:\\KEPT"));
}

// ---- backdrop ----

TEST(Backdrop, CloseAndDestroyPostAQuitAndTheCloseDestroysTheWindow) {
    HostedDialog hosted = StartHosted("Backdrop");
    const HostReport report = FinishHosted(hosted);
    EXPECT_NE(report.at("CloseQuits"), "0");
    EXPECT_EQ(report.at("ClosedWindowAlive"), "0");
    EXPECT_EQ(report.at("DestroyQuits"), "1");
    EXPECT_EQ(report.at("PaintQuits"), "0");
    // The painter draws through its own device context; the default handling must still validate the
    // region, or the window is painted again and again.
    EXPECT_EQ(report.at("PaintPendingAfterPaint"), "0");
}

// ---- the three dialogs together ----

// A dialog destroyed other than by its buttons (with its owner, say) reports 0, which ends the installation.
TEST(Dialogs, DestroyedTheyEndWithZero) {
    for (const char* name : {"License", "Main", "Group"}) {
        SCOPED_TRACE(name);
        HostedDialog hosted = StartHosted(name);
        const HWND dialog = WaitForWindow(hosted.Process, kDialogClass, "");
        SendMessageA(dialog, WM_DESTROY, 0, 0);
        const HostReport report = FinishHosted(hosted, Millis{5000});
        EXPECT_EQ(report.at("Result"), "0");
    }
}

// ---- group ----

TEST(Group, OffersTheGroupNameAndEnterStoresIt) {
    HostedDialog hosted = StartHosted("Group");
    const HWND group = WaitForDialog(hosted.Process, "Program Group");
    ExpectCentred(group);
    EXPECT_EQ(ItemText(group, kGroupEdit), kProduct);
    PressEnter(group);
    const HostReport report = FinishHosted(hosted);
    EXPECT_EQ(report.at("Result"), "1");
    EXPECT_EQ(report.at("GroupName"), kProduct);
    EXPECT_EQ(report.at("StartupFolderFlag"), "0");
}

TEST(Group, AnEmptiedNameIsStoredAsTheEmptyText) {
    HostedDialog hosted = StartHosted("Group");
    const HWND group = WaitForDialog(hosted.Process, "Program Group");
    SetItemText(group, kGroupEdit, "");
    PressButton(group, IDOK);
    const HostReport report = FinishHosted(hosted);
    EXPECT_EQ(report.at("Result"), "1");
    EXPECT_EQ(report.at("GroupName"), "");
    EXPECT_EQ(report.at("StartupFolderFlag"), "0");
}

TEST(Group, EscapeAndTheCloseBoxEndItAtOnceWithoutAQuestion) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Escape");
        HostedDialog hosted = StartHosted("Group");
        const HWND group = WaitForDialog(hosted.Process, "Program Group");
        SetItemText(group, kGroupEdit, "NOT STORED");
        if (closeBox) PressCloseBox(group);
        else PressEscape(group);
        // A termination question would keep the process from ending.
        const HostReport report = FinishHosted(hosted, Millis{5000});
        EXPECT_EQ(report.at("Result"), "0");
        EXPECT_EQ(report.at("GroupName"), kProduct);
        EXPECT_EQ(report.at("StartupFolderFlag"), "7");
    }
}

} // namespace
