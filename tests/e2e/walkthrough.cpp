// walkthrough DISK1_FOLDER OUTPUT_FOLDER
//
// Walks through a whole installation as a person would and saves a screenshot of each step: the disk set
// is staged in a fresh folder, SETUP.EXE is started there, every step is accepted with its defaults and the
// final question is answered No. Prints one line per step and ends with the setup program's exit code
// (2 when the walk itself fails). Run under Wine by scripts/demo.sh through scripts/wine-run.sh.
#include "tests/e2e/ui_driver.h"

#include <cstdio>
#include <string>

using namespace e2e;

namespace {

constexpr Millis kLongStep{300000};
constexpr Millis kSettle{400}; // lets the dialog and the backdrop behind it finish painting

class Walk {
public:
    explicit Walk(std::string outputFolder) : Output_(std::move(outputFolder)) {}

    void Shoot(const std::string& name) {
        Sleep(static_cast<DWORD>(kSettle.count()));
        const std::string file = JoinPath(Output_, std::to_string(++Count_) + "-" + name + ".bmp");
        ScreenShot::Capture().SaveBmp(file);
        std::printf("  %d %s\n", Count_, name.c_str());
        std::fflush(stdout);
    }

private:
    std::string Output_;
    int Count_ = 0;
};

int WalkThrough(const std::string& disk1, const std::string& output) {
    CreateDirectoryA(output.c_str(), nullptr);
    const std::string stage = StageFolder(disk1);
    const std::string setupExe = JoinPath(stage, "SETUP.EXE");
    Process setup = Process::Start(setupExe, stage);
    Walk walk(output);

    HWND licence = WaitForDialog(setup, "License Agreement");
    walk.Shoot("licence");
    PressButton(licence, IDOK);

    HWND destination = WaitForDialog(setup, "Destination Directory");
    walk.Shoot("destination");
    PressButton(destination, IDOK);

    // The two long steps share their caption; the first may be over before it can be photographed.
    HWND first = WaitForDialog(setup, "Please Stand By...", kLongStep);
    if (IsVisible(first)) walk.Shoot("progress");
    HWND group = nullptr;
    bool shotSecond = false;
    WaitUntil(
        [&] {
            group = FindTopWindow(setup.Id(), kDialogClass, "Program Group");
            if (group) return true;
            HWND progress = FindTopWindow(setup.Id(), kDialogClass, "Please Stand By...");
            if (progress && progress != first && !shotSecond) {
                walk.Shoot("progress");
                shotSecond = true;
            }
            return !setup.Running();
        },
        "the group dialog", kLongStep);
    if (!group) throw DriverError("the setup program ended before the group dialog");
    walk.Shoot("group");
    PressButton(group, IDOK);

    const MessageBoxInfo question = WaitForMessageBox(setup, "TapeHerdsman", kLongStep);
    walk.Shoot("finished");
    Answer(question, IDNO);
    return static_cast<int>(setup.WaitExit());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: walkthrough DISK1_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    try {
        const int code = WalkThrough(WindowsPath(argv[1]), WindowsPath(argv[2]));
        std::printf("SETUP.EXE ended with exit code %d\n", code);
        return code;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "walkthrough: %s\n", error.what());
        return 2;
    }
}
