// A whole installation by keyboard alone, as a person without a mouse (or with a screen reader) makes it: key
// events go to whatever window has the focus, never a message to a button. Tab walks each dialog from a label
// to its field, the mnemonics reach the fields, the licence scrolls by keys, Escape asks before it leaves, Enter
// presses the default button. Meanwhile a watcher checks that the backdrop never takes the focus or the
// foreground and never lies over a dialog.
#include "tests/e2e/product_texts.h"
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

constexpr Millis kLongStep{300000};

void Send(std::vector<INPUT> inputs) {
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

INPUT KeyInput(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// A key pressed and let go, with Alt held down around it when alt is set.
void Press(WORD key, bool alt = false) {
    std::vector<INPUT> inputs;
    if (alt) inputs.push_back(KeyInput(VK_MENU, false));
    inputs.push_back(KeyInput(key, false));
    inputs.push_back(KeyInput(key, true));
    if (alt) inputs.push_back(KeyInput(VK_MENU, true));
    Send(inputs);
}

// Characters typed as they come, independent of the keyboard layout.
void Type(const std::string& text) {
    for (const char c : text) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wScan = static_cast<WORD>(static_cast<unsigned char>(c));
        down.ki.dwFlags = KEYEVENTF_UNICODE;
        INPUT up = down;
        up.ki.dwFlags |= KEYEVENTF_KEYUP;
        Send({down, up});
    }
}

GUITHREADINFO ThreadInfo(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info;
}

HWND Focus(HWND dialog) { return ThreadInfo(dialog).hwndFocus; }

// The control id that has the focus once it is within the dialog; 0 for the licence's agreement box, which
// has none.
int WaitForFocusIn(HWND dialog) {
    WaitUntil([&] { return GetForegroundWindow() == dialog && IsChild(dialog, Focus(dialog)); },
              "the focus in \"" + Caption(dialog) + "\"");
    return GetDlgCtrlID(Focus(dialog));
}

// Tab, and the id of the control it moved the focus to.
int TabFrom(HWND dialog) {
    const HWND before = Focus(dialog);
    Press(VK_TAB);
    WaitUntil([&] { return Focus(dialog) != before && IsChild(dialog, Focus(dialog)); }, "the focus to move on");
    return GetDlgCtrlID(Focus(dialog));
}

// Watches, from a thread of its own, that the backdrop is never the foreground, active or focus window and
// never above a dialog of the setup program, whenever one is up.
class BackdropWatch {
public:
    BackdropWatch(const Process& setup, HWND backdrop)
        : ProcessId_(setup.Id()), Backdrop_(backdrop), Thread_([this] { Run(); }) {}
    ~BackdropWatch() { Finish(); }
    BackdropWatch(const BackdropWatch&) = delete;
    BackdropWatch& operator=(const BackdropWatch&) = delete;
    // Ends the watch; then its findings may be read.
    void Finish() {
        Stop_ = true;
        if (Thread_.joinable()) Thread_.join();
    }
    int Samples() const { return Samples_; }
    const std::string& Faults() const { return Faults_; }

private:
    bool DialogUp() const { return FindTopWindow(ProcessId_, kDialogClass, "") != nullptr; }
    void Run() {
        while (!Stop_) {
            Sample();
            std::this_thread::sleep_for(Millis{10});
        }
    }
    void Sample() {
        if (!DialogUp()) return; // between two steps the dialogs' owner is the only window left
        const GUITHREADINFO info = ThreadInfo(Backdrop_);
        const bool taken = GetForegroundWindow() == Backdrop_ || info.hwndActive == Backdrop_ ||
                           info.hwndFocus == Backdrop_;
        const std::vector<HWND> order = TopWindows(ProcessId_); // topmost first
        const auto backdrop = std::find(order.begin(), order.end(), Backdrop_);
        const auto covered =
            std::find_if(backdrop, order.end(), [](HWND w) { return ClassName(w) == kDialogClass; });
        if (!DialogUp()) return; // the step ended meanwhile: what was read may be the moment between
        ++Samples_;
        if (taken) Note("the backdrop had the foreground or the focus while \"" + Caption(order.front()) + "\" was up");
        // Wine restacks a process's windows one by one when one of them is activated: a single sample may catch
        // the order half done. A backdrop over a dialog in three samples running is one that stays there.
        CoveredRun_ = covered != order.end() ? CoveredRun_ + 1 : 0;
        if (CoveredRun_ >= 3) Note("the backdrop lay over \"" + Caption(*covered) + "\"");
    }
    void Note(const std::string& fault) {
        if (Faults_.find(fault) == std::string::npos) Faults_ += fault + "\n";
    }
    DWORD ProcessId_;
    HWND Backdrop_;
    std::atomic<bool> Stop_{false};
    std::atomic<int> Samples_{0};
    int CoveredRun_ = 0; // samples in a row with the backdrop over a dialog
    std::string Faults_; // read after the thread has ended
    std::thread Thread_;
};

TEST(Keyboard, AWholeInstallationByKeysAloneAndTheBackdropNeverInTheWay) {
    const std::string programs = ProgramsFolder();
    const std::string stage = StageFolder(Artifact("dist") + "\\disk1");
    Process setup = Process::Start(JoinPath(stage, "SETUP.EXE"), stage);
    const HWND licence = WaitForDialog(setup, "License Agreement");
    const HWND backdrop = FindTopWindow(setup.Id(), "MLSetUp", "Installation");
    ASSERT_NE(backdrop, nullptr);
    BackdropWatch watch(setup, backdrop);
    {

        // The licence: I Agree has the focus; Tab goes on to Exit, the two notes, and the agreement right after
        // the heading above it, which the page keys scroll.
        EXPECT_EQ(WaitForFocusIn(licence), IDOK);
        std::vector<int> order;
        for (int i = 0; i < 5; ++i) order.push_back(TabFrom(licence));
        EXPECT_EQ(order, (std::vector<int>{IDCANCEL, 101, 102, 0, IDOK}));
        while (GetDlgCtrlID(Focus(licence)) != 0) TabFrom(licence);
        const HWND agreement = Focus(licence);
        Press(VK_NEXT);
        Press(VK_NEXT);
        WaitUntil([&] { return SendMessageA(agreement, EM_GETFIRSTVISIBLELINE, 0, 0) > 0; },
                  "the agreement to scroll down");
        // Escape asks; No keeps the licence.
        Press(VK_ESCAPE);
        const MessageBoxInfo exit = WaitForMessageBox(setup, "Exit " + kProduct);
        Press('N');
        WaitGone(exit.Window);
        EXPECT_EQ(WaitForFocusIn(licence), 0) << "the focus goes back to the agreement";
        while (GetDlgCtrlID(Focus(licence)) != IDOK) TabFrom(licence);
        Press(VK_RETURN);

        // The destination: the label's mnemonic reaches the field, Tab goes from it to OK and Cancel.
        const HWND destination = WaitForDialog(setup, "Destination Directory");
        EXPECT_EQ(WaitForFocusIn(destination), IDOK);
        Press('D', true);
        WaitUntil([&] { return GetDlgCtrlID(Focus(destination)) == kDestinationEdit; }, "Alt+D to the folder");
        EXPECT_EQ(TabFrom(destination), IDOK);
        EXPECT_EQ(TabFrom(destination), IDCANCEL);
        EXPECT_EQ(TabFrom(destination), kDestinationEdit);
        Type("c:\\keys"); // the field is all selected when Tab enters it: typing replaces the text
        WaitUntil([&] { return ItemText(destination, kDestinationEdit) == "C:\\KEYS"; }, "the typed folder");
        Press(VK_RETURN);

        // The two long steps take no key; then the group: Alt+G to the name, Enter for OK.
        const HWND group = WaitForDialog(setup, "Program Group", kLongStep);
        EXPECT_EQ(WaitForFocusIn(group), IDOK);
        Press('G', true);
        WaitUntil([&] { return GetDlgCtrlID(Focus(group)) == kGroupEdit; }, "Alt+G to the group name");
        Type("Keyed Herd");
        WaitUntil([&] { return ItemText(group, kGroupEdit) == "Keyed Herd"; }, "the typed group name");
        Press(VK_RETURN);

        const MessageBoxInfo question = WaitForMessageBox(setup, kProduct, kLongStep);
        EXPECT_EQ(question.Text, kFinalQuestion);
        WaitUntil([&] { return GetForegroundWindow() == question.Window; }, "the question in the foreground");
        Press('N');
        EXPECT_EQ(setup.WaitExit(), 0u);
    }
    watch.Finish();
    EXPECT_EQ(watch.Faults(), "");
    EXPECT_GT(watch.Samples(), 10) << "the watcher saw too little of the walk";
    EXPECT_TRUE(FileExists("C:\\KEYS\\Herdsman.Exe"));
    EXPECT_TRUE(FileExists(JoinPath(programs, "Keyed Herd.LNK")));
}

} // namespace
