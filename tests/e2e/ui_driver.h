#pragma once
// The UI driver: drives a GUI program of the same Wine prefix and display from a console test program,
// as a person would. Every wait has a timeout; when it runs out, or a window or file is not what the
// driver needs, it throws DriverError, which GoogleTest reports as a failure of the running test with the
// message. A started Process that is still running when its object dies is terminated, so a failed
// scenario never leaves a program behind.
//
// Paths given to and returned by the driver are Windows paths; WindowsPath/HostPath map to and from the
// host (Wine maps Z:\ to /).
//
// A scenario, in short (tests/e2e/sequence_test.cpp has complete ones):
//     const std::string stage = MakeTempFolder();
//     CopyFileTo(Artifact("setup_defaults"), stage);              // or StageFolder(<dist>\disk1)
//     Process setup = Process::Start(JoinPath(stage, "SETUP.EXE"), stage);
//     HWND licence = WaitForDialog(setup, "License Agreement");
//     PressButton(licence, IDCANCEL);
//     Answer(WaitForMessageBox(setup, "Exit TapeHerdsman"), IDYES);
//     EXPECT_EQ(setup.WaitExit(), 0u);
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

using Millis = std::chrono::milliseconds;
inline constexpr Millis kDefaultTimeout{15000};

class DriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Polls until the predicate holds; throws DriverError("timed out waiting for " + what) otherwise.
void WaitUntil(const std::function<bool()>& predicate, const std::string& what, Millis timeout = kDefaultTimeout);

// ---- processes ----
class Process {
public:
    // Starts program (with commandLineArgs appended) in workingDir (empty: the driver's current folder).
    // Host paths ("/...") are accepted too. A program in quotation marks is a command line that Windows
    // reads, as it reads an uninstall entry's command.
    static Process Start(const std::string& program, const std::string& workingDir = "",
                         const std::string& commandLineArgs = "");
    // The same for a Windows path that the ANSI code page cannot write.
    static Process StartWide(const std::wstring& program, const std::wstring& workingDir);
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process(); // terminates a program that still runs

    DWORD Id() const { return Id_; }
    bool Running() const;
    // How an ended program ended, for a failure message: its exit code in hexadecimal.
    std::string HowItEnded() const;
    // Waits for the end and returns the exit code; throws (and terminates the program) on a timeout.
    DWORD WaitExit(Millis timeout = kDefaultTimeout);
    void Terminate();

private:
    Process(HANDLE handle, DWORD id) : Handle_(handle), Id_(id) {}
    HANDLE Handle_ = nullptr;
    DWORD Id_ = 0;
};

// ---- windows ----
inline constexpr const char* kDialogClass = "#32770";

std::string WindowText(HWND window);  // WM_GETTEXT: a control's text, across processes
// A top-level window's caption, read without sending a message (so a busy program cannot stall it).
std::string Caption(HWND window);
std::string ClassName(HWND window);
RECT WindowRect(HWND window);
HWND Owner(HWND window);              // GetWindow(GW_OWNER)
bool IsVisible(HWND window);
SIZE ScreenSize();                    // SM_CXSCREEN, SM_CYSCREEN

// The visible top-level windows of a process, in Z order (topmost first).
std::vector<HWND> TopWindows(DWORD processId);
// The first visible top-level window of the process with that class and caption (an empty string
// matches any), or nullptr. Looks once.
HWND FindTopWindow(DWORD processId, const std::string& className, const std::string& caption);
// Waits for such a window to be visible; throws DriverError naming what was awaited and what was seen.
HWND WaitForWindow(const Process& process, const std::string& className, const std::string& caption,
                   Millis timeout = kDefaultTimeout);
// Waits for a dialog (class "#32770") with that caption.
HWND WaitForDialog(const Process& process, const std::string& caption, Millis timeout = kDefaultTimeout);
// Waits until the window is gone (destroyed or hidden).
void WaitGone(HWND window, Millis timeout = kDefaultTimeout);

// Records, from a background thread, every top-level window of a process as it first becomes visible:
// dialogs that come and go too fast to be awaited (the progress steps) are seen too. Captions are read
// without sending messages, so a busy program does not slow the recorder down.
struct SeenWindow {
    HWND Window = nullptr;
    std::string ClassName;
    std::string Caption;
    RECT Rect{};        // when first seen
    HWND Owner = nullptr;
};
class WindowRecorder {
public:
    explicit WindowRecorder(const Process& process);
    ~WindowRecorder();
    WindowRecorder(const WindowRecorder&) = delete;
    WindowRecorder& operator=(const WindowRecorder&) = delete;
    std::vector<SeenWindow> Seen() const;                             // in order of first sight
    std::vector<std::string> Captions(const std::string& className) const; // of that class, in order

private:
    void Poll();
    DWORD ProcessId_;
    std::atomic<bool> Stop_{false};
    mutable std::mutex Mutex_;
    std::vector<SeenWindow> Seen_;
    std::thread Thread_;
};

// ---- controls ----
HWND Item(HWND dialog, int id);                 // throws when the dialog has no such control
std::string ItemText(HWND dialog, int id);
void SetItemText(HWND dialog, int id, const std::string& text);
std::vector<int> ChildIds(HWND dialog);         // the control ids of the direct children, in order
void PressButton(HWND dialog, int id);          // posts WM_COMMAND id | BN_CLICKED << 16
void PressEscape(HWND dialog);                  // the Escape key, as the dialog's modal loop sees it
void PressCloseBox(HWND window);                // the caption's close box (WM_SYSCOMMAND SC_CLOSE)
void PostClose(HWND window);                    // WM_CLOSE

// ---- message boxes ----
struct MessageBoxInfo {
    HWND Window = nullptr;
    std::string Caption;
    std::string Text;          // the static control 0xFFFF
    std::vector<int> Buttons;  // IDOK, IDCANCEL, IDYES, IDNO... that exist, in id order
    bool HasIcon = false;      // the icon static 0x440 shows an icon
    HWND Owner = nullptr;
};
MessageBoxInfo ReadMessageBox(HWND box);
MessageBoxInfo WaitForMessageBox(const Process& process, const std::string& caption,
                                 Millis timeout = kDefaultTimeout);
void Answer(const MessageBoxInfo& box, int buttonId); // presses the button and waits for the box to go

// ---- screen ----
COLORREF ScreenPixel(int x, int y);
// Polls until the pixel has the colour (painting is asynchronous); throws with the last colour seen.
void WaitForPixel(int x, int y, COLORREF colour, Millis timeout = kDefaultTimeout);

// A copy of the whole screen (or a rectangle of it) as 32-bpp pixels.
class ScreenShot {
public:
    static ScreenShot Capture();
    static ScreenShot Capture(const RECT& area);
    int Width() const { return Width_; }
    int Height() const { return Height_; }
    COLORREF At(int x, int y) const; // relative to the captured area
    void SaveBmp(const std::string& path) const;

private:
    int Width_ = 0;
    int Height_ = 0;
    std::vector<std::uint32_t> Pixels_; // top-down rows, 0x00RRGGBB
};

// ---- files and folders ----
std::string WindowsPath(const std::string& hostPath); // "/tmp/x" -> "Z:\tmp\x" (or the prefix's C:\...)
std::string HostPath(const std::string& windowsPath);
std::string JoinPath(const std::string& folder, const std::string& name);
// The folder part of a Windows path: everything before its last "\".
inline std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }
// ASCII letters in capitals, as an edit control with ES_UPPERCASE shows typed text.
inline std::string Upper(std::string text) {
    for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}
// A new empty folder under the prefix's temp folder.
std::string MakeTempFolder(const std::string& hint = "stage");
// Copies a folder's files and subfolders into a fresh temp folder and returns that folder.
std::string StageFolder(const std::string& sourceFolder);
void CopyFolder(const std::string& sourceFolder, const std::string& targetFolder);
void CopyFileTo(const std::string& sourceFile, const std::string& targetFolder);
bool FileExists(const std::string& path);   // a file, not a folder
bool FolderExists(const std::string& path);
std::string ReadFileBytes(const std::string& path); // throws when it cannot be read
void WriteFileBytes(const std::string& path, const std::string& bytes); // creates or replaces; throws on failure
std::vector<std::string> ListFolder(const std::string& folder); // names, sorted, without "." and ".."
std::string WindowsFolder();
// Where Windows keeps help files; the installer puts the product's there.
inline std::string HelpFolder() { return JoinPath(WindowsFolder(), "Help"); }
// The shell's list of the user's folders, under HKEY_CURRENT_USER.
inline const std::string kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The user's Start-menu Programs folder, as that list names it; throws when it names none.
std::string ProgramsFolder();

// ---- registry ----
std::optional<std::string> RegistryString(HKEY root, const std::string& subKey, const std::string& valueName);
bool RegistryKeyExists(HKEY root, const std::string& subKey);

// ---- build artifacts ----
// The Windows path of a build output named in herd_add_e2e_test(... SETUPS key ...): a target's file
// (for a setup program, its SETUP.EXE) or a folder given as key=path. Throws for an unknown key.
std::string Artifact(const std::string& key);

} // namespace e2e
