#pragma once
// The steps of an installation scenario, as a user takes them: staging a disk, passing the licence and the
// destination, waiting for the two progress dialogs and the boxes over them, finishing or seeing the abort, and
// comparing what was installed with the product's files.
#include "tests/e2e/product_texts.h"
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace e2e {

inline const std::string kAssemblyLabel = "Installing the TapeHerdsman files.";
inline const std::string kDecodingLabel = "Uncompressing the TapeHerdsman files.";
// Decoding drains the message queue once per compressed byte, which Wine makes slow.
inline constexpr Millis kWorkTimeout{200000};

inline std::string InDestination(const std::string& name) { return JoinPath(kDefaultDestination, name); }

// The folder holds exactly these files (names compared as listed), each with exactly these bytes. Bytes are
// compared without printing them: some are kilobytes of binary.
inline void ExpectFolderHolds(const std::string& folder, const std::map<std::string, std::string>& files,
                              const std::string& which = "the expected file") {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    EXPECT_EQ(ListFolder(folder), names) << which; // both sorted
    for (const auto& [name, bytes] : files) {
        const std::string path = JoinPath(folder, name);
        EXPECT_TRUE(FileExists(path) && ReadFileBytes(path) == bytes) << name << " is not " << which;
    }
}

// A copy of a disk folder of a laid-out disk set, so that the run sees only what the scenario puts there.
inline std::string StageDisk(const std::string& distKey, int disk) {
    const std::string source = JoinPath(Artifact(distKey), "disk" + std::to_string(disk));
    if (!FolderExists(source)) throw DriverError("no laid-out disk at " + source);
    return StageFolder(source);
}

inline Process StartSetup(const std::string& folder) { return Process::Start(JoinPath(folder, "SETUP.EXE"), folder); }

// Accepts the licence and the destination: the default one, or the text typed in its place.
inline void PassLicenceAndDestination(const Process& setup, const std::string& destination = kDefaultDestination) {
    PressButton(WaitForDialog(setup, "License Agreement"), IDOK);
    HWND dialog = WaitForDialog(setup, "Destination Directory");
    if (destination != kDefaultDestination) SetItemText(dialog, kDestinationEdit, destination);
    PressButton(dialog, IDOK);
}

// Texts read without messages: a progress dialog is busy in its work most of the time, and may be ending.
inline std::string TextOf(HWND window) {
    char text[256] = {};
    if (window != nullptr) GetWindowTextA(window, text, sizeof text);
    return text;
}

inline std::string Label(HWND dialog) { return TextOf(GetDlgItem(dialog, 0xFFFF)); }

// The progress dialog whose fixed label reads `label`, once it is there.
inline HWND WaitForProgress(const Process& setup, const std::string& label, Millis timeout = kWorkTimeout) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            found = FindTopWindow(setup.Id(), kDialogClass, kStandBy);
            return found != nullptr && Label(found) == label;
        },
        "the progress dialog \"" + label + "\"", timeout);
    return found;
}

// A message box owned by `owner` with exactly this caption (the wrong-disk box has an empty one, which the
// driver's caption match would take for "any").
inline MessageBoxInfo WaitForOwnedBox(const Process& setup, HWND owner, const std::string& caption,
                                      Millis timeout = kDefaultTimeout) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND window : TopWindows(setup.Id())) {
                if (ClassName(window) == kDialogClass && Owner(window) == owner && TextOf(window) == caption) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        "a box \"" + caption + "\" owned by the progress dialog", timeout);
    return ReadMessageBox(found);
}

inline void ExpectPlainBox(const MessageBoxInfo& box, const std::string& text, const std::vector<int>& buttons) {
    EXPECT_EQ(box.Text, text);
    EXPECT_EQ(box.Buttons, buttons);
    EXPECT_FALSE(box.HasIcon);
}

inline void AnswerConfirmation(const Process& setup, int answer) {
    const MessageBoxInfo box = WaitForMessageBox(setup, "Exit " + kProduct);
    ExpectPlainBox(box, kConfirmText, {IDYES, IDNO});
    EXPECT_EQ(box.Owner, nullptr);
    Answer(box, answer);
}

inline void ExpectAbortAndCleanEnd(Process& setup) {
    const MessageBoxInfo box = WaitForMessageBox(setup, kProduct, kWorkTimeout);
    ExpectPlainBox(box, kAbortedText, {IDOK});
    Answer(box, IDOK);
    EXPECT_EQ(setup.WaitExit(), 0u);
}

// The group dialog with its default name, then No to the final question.
inline void FinishWithoutLaunch(Process& setup) {
    PressButton(WaitForDialog(setup, "Program Group", kWorkTimeout), IDOK);
    const MessageBoxInfo question = WaitForMessageBox(setup, kProduct);
    EXPECT_EQ(question.Text, kFinalQuestion);
    Answer(question, IDNO);
    EXPECT_EQ(setup.WaitExit(), 0u);
}

inline void ExpectSameBytes(const std::string& installed, const std::string& original) {
    ASSERT_TRUE(FileExists(installed)) << installed;
    EXPECT_TRUE(ReadFileBytes(installed) == ReadFileBytes(original)) << installed << " differs from " << original;
}

// The three-volume test product's files in the default destination, byte for byte as packed.
inline void ExpectTheTripleFilesInstalled() {
    const std::string sources = Artifact("triple_files");
    ExpectSameBytes(InDestination("Herdsman.Exe"), JoinPath(sources, "MAIN.BIN"));
    ExpectSameBytes(InDestination("TRIPLE.DLL"), JoinPath(sources, "TRIPLE.DLL"));
    ExpectSameBytes(InDestination("TRIPLE.DAT"), JoinPath(sources, "TRIPLE.DAT"));
}

// Presses Cancel in the assembly dialog the moment it exists: assembly is short, so the driver's usual
// polling could miss it. The setup's thread is held while the command is posted, so the dialog cannot end
// in between; the command is then handled before the first block or between two blocks, and either way
// reaches the termination question while the assembly dialog is up. Texts are read without messages: the
// dialog may be busy in its work or not yet initialised.
struct ProgressSearch {
    DWORD ProcessId;
    HWND Found;
};

inline BOOL CALLBACK FindAssemblyDialog(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<ProgressSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->ProcessId && ClassName(window) == kDialogClass && Label(window) == kAssemblyLabel) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

inline void CancelAssemblyAsSoonAsItAppears(const Process& setup) {
    const auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        ProgressSearch search{setup.Id(), nullptr};
        EnumWindows(FindAssemblyDialog, reinterpret_cast<LPARAM>(&search));
        if (search.Found == nullptr) continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetWindowThreadProcessId(search.Found, nullptr));
        if (thread == nullptr) throw DriverError("cannot hold the setup's thread");
        SuspendThread(thread);
        const bool posted = IsWindow(search.Found) && PostMessageA(search.Found, WM_COMMAND, IDCANCEL, 0);
        ResumeThread(thread);
        CloseHandle(thread);
        if (posted) return;
        throw DriverError("the assembly dialog ended before Cancel could be pressed");
    }
    throw DriverError("the assembly dialog did not appear");
}

} // namespace e2e
