#pragma once
// Driving the product's uninstaller: its question, the copy that does the work in the temporary folder,
// the copy's data question and its report. Those windows belong to a process that the test did not start.
#include "tests/e2e/ui_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {

struct WindowSearch {
    const std::string& ClassName;
    const std::string& Caption;
    HWND Found;
};

// A named CALLBACK: on i686 a lambda does not convert to the stdcall procedure that EnumWindows wants.
inline BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<WindowSearch*>(data);
    if (!IsWindowVisible(window) || ClassName(window) != search.ClassName) return TRUE;
    if (!search.Caption.empty() && WindowText(window) != search.Caption) return TRUE;
    search.Found = window;
    return FALSE;
}

inline HWND FindWindowAnywhere(const std::string& className, const std::string& caption) {
    WindowSearch search{className, caption, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

inline HWND WaitForWindowAnywhere(const std::string& className, const std::string& caption, Millis timeout) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindWindowAnywhere(className, caption)) != nullptr; },
              "a window \"" + caption + "\" of class " + className, timeout);
    return found;
}

struct UninstallRun {
    std::string DataQuestion; // empty when the copy asked none
    int DataDefault = 0;      // the data question's default button (the one drawn as the default)
    std::string Report;
};

// Starts the uninstall entry's command, answers its question and the copy's question about the user's
// data, and reads the copy's report.
inline UninstallRun RunUninstaller(const std::string& command, const std::string& product, int answer = IDYES,
                                   int dataAnswer = IDNO) {
    const std::string caption = product + " Uninstall";
    Process uninstaller = Process::Start(command);
    const MessageBoxInfo question = WaitForMessageBox(uninstaller, caption);
    EXPECT_NE(question.Text.find("remove " + product), std::string::npos) << question.Text;
    Answer(question, answer);
    EXPECT_EQ(uninstaller.WaitExit(), 0u);
    UninstallRun run;
    if (answer != IDYES) return run;
    MessageBoxInfo box = ReadMessageBox(WaitForWindowAnywhere("#32770", caption, Millis{30000}));
    if (box.Buttons == std::vector<int>{IDYES, IDNO}) {
        run.DataQuestion = box.Text;
        for (const int button : box.Buttons) {
            const LONG style = GetWindowLongA(GetDlgItem(box.Window, button), GWL_STYLE);
            if ((style & 0x0F) == BS_DEFPUSHBUTTON) run.DataDefault = button;
        }
        Answer(box, dataAnswer);
        box = ReadMessageBox(WaitForWindowAnywhere("#32770", caption, Millis{30000}));
    }
    run.Report = box.Text;
    Answer(box, IDOK);
    return run;
}

} // namespace e2e
