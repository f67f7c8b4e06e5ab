/*
 * Implements the UI driver that the header declares: polling waits, owned child processes, reads
 * and messages to other programs' windows, screen capture, and file, path and registry helpers.
 * Every wait polls: WaitUntil and WaitForWindow sleep kPollInterval between checks, and messages
 * go through SendWithTimeout, so a busy or dead target turns into a DriverError and never hangs
 * the test. Each start first calls MakeSureOfTheDesktop, and the returned Process owns the process
 * handle until it is moved, destroyed or terminated. WindowRecorder shares its list of seen
 * windows between its polling thread and callers through Mutex_.
 */
#include "tests/e2e/ui_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

// The sleep between two checks in WaitUntil and WaitForWindow; with the default 15 s timeout that
// is at most about 750 checks.
constexpr Millis kPollInterval{20};
// A window of the program under test may be busy for a moment (a long step between two drains); a
// message to it waits this long before the driver gives up on it. No early give-up for a "hung" window:
// Wine calls a window hung once its thread has not asked for messages for 5 s, which an emulated i686
// program on a loaded machine reaches without being stuck.
constexpr UINT kSendTimeoutMs = 15000;

// Formats a window for an error message, as in [#32770 "License Agreement"], using Caption and
// ClassName, which send no message to the window.
std::string Describe(HWND window) {
    std::ostringstream out;
    out << "[" << ClassName(window) << " \"" << Caption(window) << "\"]";
    return out.str();
}

// Each window adds a leading space, so the result can follow a colon directly; with no visible
// window it is " none".
std::string DescribeWindowsOf(DWORD processId) {
    std::string seen;
    for (HWND window : TopWindows(processId)) {
        seen += ' ';
        seen += Describe(window);
    }
    return seen.empty() ? " none" : seen;
}

// Returns the handler's result; a timeout or a failed send (for example, a destroyed window)
// throws, naming the handle as a number.
LRESULT SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result)) {
        throw DriverError("window " + std::to_string(reinterpret_cast<std::uintptr_t>(window)) +
                          " did not answer message " + std::to_string(message));
    }
    return static_cast<LRESULT>(result);
}

// Queues the message and returns without waiting for it to be handled; it throws only when posting
// itself fails.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!PostMessageA(window, message, wParam, lParam)) {
        throw DriverError("cannot post message " + std::to_string(message) + " (window gone?)");
    }
}

// The first call measures the size, including the terminator, and the second converts into a
// buffer of that size. The buffer has at least one char even when conversion fails and size is 0,
// and the final resize cuts at the first NUL. For example, L"C:\a" gives size 5 and a 4-char
// result.
std::string FromWide(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.resize(std::char_traits<char>::length(result.c_str()));
    return result;
}

// Works like FromWide, in the other direction: size counts the terminator, and the result is cut
// at the first NUL, so it is empty when conversion fails.
std::wstring ToWide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, result.data(), size);
    result.resize(std::char_traits<wchar_t>::length(result.c_str()));
    return result;
}

// Looks up an export of kernel32 by name and returns nullptr when it is absent, so callers can
// fall back (WindowsPath) or throw (HostPath).
template <class Function>
Function WineExport(const char* name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

// Calls visit(name, isFolder) for each entry of the folder except "." and "..", and throws when
// the folder cannot be listed.
template <class Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
    WIN32_FIND_DATAA entry{};
    HANDLE find = FindFirstFileA(JoinPath(folder, "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) throw DriverError("cannot list folder " + folder);
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..") visit(name, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

} // namespace

// The predicate is checked before the deadline, so it runs at least once even with a zero timeout,
// and one that already holds returns without sleeping.
void WaitUntil(const std::function<bool()>& predicate, const std::string& what, Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            throw DriverError("timed out after " + std::to_string(timeout.count()) + " ms waiting for " + what);
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

// ---- processes ----

namespace {

// Returns 0 when the code cannot be read; a process still running reports STILL_ACTIVE.
unsigned long ExitCodeOf(HANDLE process) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

// Wine makes the desktop on first demand: the asking process starts Wine's desktop program and waits until it is
// ready. A program just started and this driver's first look for its windows can make that demand together. Twice
// here the program, each time the first that a fresh Wine started, then ended within a second without a window
// (the one exit code kept: 0, what the setup program ends with when no window can be made). Asking before the
// first start leaves nothing to race for.
void MakeSureOfTheDesktop() {
    // A function-local static, so GetDesktopWindow is called once per driver process, before its
    // first start; later calls only check the kept handle, and a null one makes every start throw.
    static const HWND desktop = GetDesktopWindow();
    if (desktop == nullptr) throw DriverError("Wine gave the UI driver no desktop window");
}

} // namespace

Process Process::Start(const std::string& programPath, const std::string& workingFolder,
                       const std::string& commandLineArgs) {
    // A quoted program is a whole command, as an uninstall entry holds it: Windows finds the program in it.
    const bool quoted = !programPath.empty() && programPath.front() == '"';
    // Only an unquoted path is mapped from a host path; a quoted command is passed on as written.
    const std::string program = quoted ? programPath : WindowsPath(programPath);
    const std::string workingDir = WindowsPath(workingFolder);
    // Quoting keeps a path with spaces as one argument: C:\a b\SETUP.EXE with args "/s" becomes
    // "C:\a b\SETUP.EXE" /s.
    std::string commandLine = quoted ? program : "\"" + program + "\"";
    if (!commandLineArgs.empty()) commandLine += " " + commandLineArgs;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // A lambda, so the retry repeats exactly the same call. With a quoted command the application
    // name is null, and Windows takes the program from the command line.
    const auto create = [&] {
        return CreateProcessA(quoted ? nullptr : program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              workingDir.empty() ? nullptr : workingDir.c_str(), &startup, &info);
    };
    MakeSureOfTheDesktop();
    // Wine now and then gives up a process's start with ERROR_INTERNAL_ERROR before the program has run a single
    // instruction (about once in a few hundred starts here). Nothing of the program ran, so that start alone is
    // made once more, and said on standard error; any other failure stands.
    BOOL started = create();
    // GetLastError is read right after the failed call, before anything else can change it.
    if (!started && GetLastError() == ERROR_INTERNAL_ERROR) {
        std::fprintf(stderr, "ui_driver: Wine gave up the start of %s (error %d); starting it once more\n",
                     program.c_str(), static_cast<int>(ERROR_INTERNAL_ERROR));
        // Counted with the harness's own repeated starts (scripts/wine-run.sh, HERD_START_FAILURES).
        if (const char* record = std::getenv("HERD_START_FAILURES"); record != nullptr && *record != '\0') {
            // The record's path may be given as a host path, so it is mapped first; if the file
            // cannot be opened, the line is skipped and the retry still happens.
            if (std::FILE* file = std::fopen(WindowsPath(record).c_str(), "a")) {
                std::fprintf(file, "ui_driver %s\n", program.c_str());
                std::fclose(file);
            }
        }
        // Only one retry; if the second start also fails, the throw below reports its error.
        started = create();
    }
    if (!started) {
        throw DriverError("cannot start " + program + " in \"" + workingDir + "\": error " +
                          std::to_string(GetLastError()));
    }
    // Only the process handle is kept; the Process object owns it and closes it on destruction.
    CloseHandle(info.hThread);
    return Process(info.hProcess, info.dwProcessId);
}

// Unlike Start, there is no retry and no way to pass arguments, and the program is always quoted
// as the whole command line.
Process Process::StartWide(const std::wstring& program, const std::wstring& workingDir) {
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    MakeSureOfTheDesktop();
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, workingDir.c_str(),
                        &startup, &info)) {
        throw DriverError("cannot start a program by its wide path: error " + std::to_string(GetLastError()));
    }
    CloseHandle(info.hThread);
    return Process(info.hProcess, info.dwProcessId);
}

// The source is left empty, so its destructor neither terminates the program nor closes the
// handle.
Process::Process(Process&& other) noexcept : Handle_(other.Handle_), Id_(other.Id_) {
    other.Handle_ = nullptr;
    other.Id_ = 0;
}

// The program this object held before is terminated and its handle closed before the other
// object's program is taken over; self-assignment does nothing.
Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Terminate();
        if (Handle_) CloseHandle(Handle_);
        Handle_ = other.Handle_;
        Id_ = other.Id_;
        other.Handle_ = nullptr;
        other.Id_ = 0;
    }
    return *this;
}

Process::~Process() {
    Terminate();
    if (Handle_) CloseHandle(Handle_);
}

// A zero-length wait only tests the handle: this is true only while the process has not ended, and
// false for a moved-from object.
bool Process::Running() const {
    return Handle_ && WaitForSingleObject(Handle_, 0) == WAIT_TIMEOUT;
}

// For example, "with exit code 0x00000000" is 25 characters and fits the 32-char buffer; a process
// still running shows 0x00000103 (STILL_ACTIVE).
std::string Process::HowItEnded() const {
    if (!Handle_) return "with no exit code to be had";
    char text[32];
    std::snprintf(text, sizeof text, "with exit code 0x%08lX", ExitCodeOf(Handle_));
    return text;
}

// Ends a running program with exit code 99 and waits up to 5 s for it to be gone; after that it
// returns whether or not the process has ended.
void Process::Terminate() {
    if (Running()) {
        TerminateProcess(Handle_, 99);
        WaitForSingleObject(Handle_, 5000);
    }
}

DWORD Process::WaitExit(Millis timeout) {
    if (!Handle_) throw DriverError("no process to wait for");
    if (WaitForSingleObject(Handle_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        // The windows are listed before Terminate, which takes them away with the program.
        const std::string windows = DescribeWindowsOf(Id_);
        Terminate();
        throw DriverError("the program did not end within " + std::to_string(timeout.count()) +
                          " ms; its windows:" + windows);
    }
    DWORD code = 0;
    GetExitCodeProcess(Handle_, &code);
    return code;
}

// ---- windows ----

std::string WindowText(HWND window) {
    // The buffer has room for length characters plus the terminator. The final size is capped at
    // the measured length, so text changed between the two messages cannot make the result longer.
    // For example, a length of 5 gives a buffer of 6.
    const auto length = static_cast<std::size_t>(SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0));
    std::string text(length + 1, '\0');
    const auto got = static_cast<std::size_t>(
        SendWithTimeout(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
    text.resize(std::min(got, length));
    return text;
}

// Captions longer than 511 characters are cut; a failed read yields an empty string.
std::string Caption(HWND window) {
    char caption[512] = {};
    GetWindowTextA(window, caption, sizeof caption);
    return caption;
}

std::string ClassName(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// The rectangle is in screen coordinates.
RECT WindowRect(HWND window) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) throw DriverError("no window rectangle (window gone?)");
    return rect;
}

HWND Owner(HWND window) { return GetWindow(window, GW_OWNER); }

// A destroyed handle counts as not visible instead of failing.
bool IsVisible(HWND window) { return IsWindow(window) && IsWindowVisible(window); }

SIZE ScreenSize() { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

namespace {

// Passed to CollectWindowOfProcess through EnumWindows' LPARAM.
struct WindowSearch {
    DWORD ProcessId;
    std::vector<HWND> Found;
};

// It always returns TRUE so that EnumWindows visits every top-level window; only visible windows
// of the wanted process are kept.
BOOL CALLBACK CollectWindowOfProcess(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.ProcessId && IsWindowVisible(window)) search.Found.push_back(window);
    return TRUE;
}

} // namespace

std::vector<HWND> TopWindows(DWORD processId) {
    WindowSearch search{processId, {}};
    EnumWindows(CollectWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// Empty className or caption strings match anything, so with both empty the result is the first
// visible window in Z order.
HWND FindTopWindow(DWORD processId, const std::string& className, const std::string& caption) {
    for (HWND window : TopWindows(processId)) {
        if ((className.empty() || ClassName(window) == className) &&
            (caption.empty() || Caption(window) == caption)) {
            return window;
        }
    }
    return nullptr;
}

HWND WaitForWindow(const Process& process, const std::string& className, const std::string& caption,
                   Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string wanted = "window [" + className + " \"" + caption + "\"]";
    for (;;) {
        // The window may be destroyed between the listing and the questions; try again then.
        try {
            if (HWND window = FindTopWindow(process.Id(), className, caption)) return window;
        } catch (const DriverError&) {
        }
        if (!process.Running()) {
            // A last look: the program may have shown the window and ended in between.
            throw DriverError("the program ended " + process.HowItEnded() + " while waiting for " + wanted);
        }
        // The deadline is tested after the search and after the running check, so a window present
        // at the deadline is still returned.
        if (std::chrono::steady_clock::now() >= deadline) {
            throw DriverError("timed out after " + std::to_string(timeout.count()) + " ms waiting for " + wanted +
                              "; visible windows:" + DescribeWindowsOf(process.Id()));
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

HWND WaitForDialog(const Process& process, const std::string& caption, Millis timeout) {
    return WaitForWindow(process, kDialogClass, caption, timeout);
}

// A hidden window counts as gone as well as a destroyed one.
void WaitGone(HWND window, Millis timeout) {
    WaitUntil([&] { return !IsVisible(window); }, "a window to close", timeout);
}

// Thread_ is the last member declared, so the thread starts only after ProcessId_, Stop_, Mutex_
// and Seen_ are initialized; moving it up would let Poll run on unbuilt members.
WindowRecorder::WindowRecorder(const Process& process) : ProcessId_(process.Id()), Thread_([this] { Poll(); }) {}

// Poll checks Stop_ once per pass, so join waits at most for one scan and its 2 ms sleep.
WindowRecorder::~WindowRecorder() {
    Stop_ = true;
    Thread_.join();
}

// Windows are told apart only by handle: a window already recorded is not recorded again, even if
// its caption changes. The 2 ms pause, far shorter than kPollInterval, lets the recorder catch
// dialogs that live only briefly.
void WindowRecorder::Poll() {
    while (!Stop_) {
        for (HWND window : TopWindows(ProcessId_)) {
            std::lock_guard<std::mutex> lock(Mutex_);
            const bool known = std::any_of(Seen_.begin(), Seen_.end(),
                                           [&](const SeenWindow& seen) { return seen.Window == window; });
            if (known) continue;
            SeenWindow seen;
            seen.Window = window;
            seen.ClassName = ClassName(window);
            seen.Caption = Caption(window);
            // If the window is already gone, the call fails and Rect stays all zero.
            GetWindowRect(window, &seen.Rect);
            seen.Owner = Owner(window);
            Seen_.push_back(seen);
        }
        Sleep(2);
    }
}

// Returns a copy made under the lock, so callers can read it while Poll keeps appending.
std::vector<SeenWindow> WindowRecorder::Seen() const {
    std::lock_guard<std::mutex> lock(Mutex_);
    return Seen_;
}

// Filters one copy from Seen, so the order is the order of first sight.
std::vector<std::string> WindowRecorder::Captions(const std::string& className) const {
    std::vector<std::string> captions;
    for (const SeenWindow& seen : Seen()) {
        if (seen.ClassName == className) captions.push_back(seen.Caption);
    }
    return captions;
}

// ---- controls ----

HWND Item(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) throw DriverError("no control " + std::to_string(id) + " in " + Describe(dialog));
    return item;
}

std::string ItemText(HWND dialog, int id) { return WindowText(Item(dialog, id)); }

// WM_SETTEXT returns zero when the control rejects the text, which throws here.
void SetItemText(HWND dialog, int id, const std::string& text) {
    if (!SendWithTimeout(Item(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()))) {
        throw DriverError("control " + std::to_string(id) + " refused the text");
    }
}

// Walks the direct children in Z order from GW_CHILD through GW_HWNDNEXT; ids that repeat are
// listed each time.
std::vector<int> ChildIds(HWND dialog) {
    std::vector<int> ids;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ids.push_back(GetDlgCtrlID(child));
    }
    return ids;
}

// Posted, so the call returns before the dialog acts; the LPARAM carries the button's handle, or
// nullptr when there is no such control.
void PressButton(HWND dialog, int id) {
    Post(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void PressEscape(HWND dialog) {
    // The modal loop's IsDialogMessage turns the key into command 2 (IDCANCEL), as for a real key press.
    Post(dialog, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    Post(dialog, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
}

void PressCloseBox(HWND window) { Post(window, WM_SYSCOMMAND, SC_CLOSE, 0); }

void PostClose(HWND window) { Post(window, WM_CLOSE, 0, 0); }

// ---- message boxes ----

MessageBoxInfo ReadMessageBox(HWND box) {
    MessageBoxInfo info;
    info.Window = box;
    info.Caption = Caption(box);
    // Text stays empty when the box has no control 0xFFFF.
    if (HWND text = GetDlgItem(box, 0xFFFF)) info.Text = WindowText(text);
    // Listed in ascending id order (IDOK 1 to IDCONTINUE 11); buttons that exist but are hidden
    // are left out.
    for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDCLOSE, IDHELP, IDTRYAGAIN,
                   IDCONTINUE}) {
        HWND button = GetDlgItem(box, id);
        if (button && IsWindowVisible(button)) info.Buttons.push_back(id);
    }
    if (HWND icon = GetDlgItem(box, 0x440)) {
        // The icon counts only when the static is visible and holds a non-null icon.
        info.HasIcon = IsWindowVisible(icon) && SendWithTimeout(icon, STM_GETICON, 0, 0) != 0;
    }
    info.Owner = Owner(box);
    return info;
}

MessageBoxInfo WaitForMessageBox(const Process& process, const std::string& caption, Millis timeout) {
    return ReadMessageBox(WaitForDialog(process, caption, timeout));
}

// Waiting for the box to go means a following WaitForMessageBox cannot find this same box again.
void Answer(const MessageBoxInfo& box, int buttonId) {
    PressButton(box.Window, buttonId);
    WaitGone(box.Window);
}

// ---- screen ----

COLORREF ScreenPixel(int x, int y) {
    // Reads from the whole screen's DC, which is released before returning.
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return colour;
}

void WaitForPixel(int x, int y, COLORREF colour, Millis timeout) {
    COLORREF last = 0;
    try {
        // The lambda keeps the last colour read, so the error reports what the pixel showed at the
        // timeout; that message replaces WaitUntil's.
        WaitUntil([&] { return (last = ScreenPixel(x, y)) == colour; }, "a pixel colour", timeout);
    } catch (const DriverError&) {
        char text[160];
        std::snprintf(text, sizeof text, "pixel (%d,%d) is RGB(%u,%u,%u), expected RGB(%u,%u,%u)", x, y,
                      GetRValue(last), GetGValue(last), GetBValue(last), GetRValue(colour), GetGValue(colour),
                      GetBValue(colour));
        throw DriverError(text);
    }
}

ScreenShot ScreenShot::Capture() {
    const SIZE screen = ScreenSize();
    return Capture(RECT{0, 0, screen.cx, screen.cy});
}

ScreenShot ScreenShot::Capture(const RECT& area) {
    ScreenShot shot;
    shot.Width_ = area.right - area.left;
    shot.Height_ = area.bottom - area.top;
    if (shot.Width_ <= 0 || shot.Height_ <= 0) throw DriverError("empty screen area");

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.Width_;
    info.bmiHeader.biHeight = -shot.Height_; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // A DIB section gives a direct pointer to its bits, so the copy can be read without GetDIBits.
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (memory && bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, shot.Width_, shot.Height_, screen, area.left, area.top, SRCCOPY) != 0;
        // The flush completes pending GDI work, so the bits hold the copied pixels before they are
        // read.
        GdiFlush();
        if (copied) {
            const auto* pixels = static_cast<const std::uint32_t*>(bits);
            // Each 32-bit pixel is stored as B, G, R, then one unused byte, which a little-endian
            // uint32 reads as 0x00RRGGBB.
            shot.Pixels_.assign(pixels, pixels + static_cast<std::size_t>(shot.Width_) * shot.Height_);
        }
        // The previous bitmap is put back before DeleteObject below, since a bitmap still selected
        // into a DC cannot be deleted.
        SelectObject(memory, previous);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // Every GDI object is released before the throw, so a failed capture leaks nothing.
    if (!copied) throw DriverError("cannot copy the screen");
    return shot;
}

COLORREF ScreenShot::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width_ || y >= Height_) throw DriverError("pixel outside the screen shot");
    // Rows are top-down, so (x, y) is at y*Width+x: in a 100-pixel-wide shot, (3, 2) is element
    // 203.
    const std::uint32_t pixel = Pixels_[static_cast<std::size_t>(y) * Width_ + x];
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

void ScreenShot::SaveBmp(const std::string& path) const {
    // 24 bits a pixel: a 32-bit BMP's unused fourth byte is read as alpha by some viewers.
    const std::uint32_t rowSize = (static_cast<std::uint32_t>(Width_) * 3 + 3) & ~3u;
    const std::uint32_t imageSize = rowSize * static_cast<std::uint32_t>(Height_);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER header{};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + imageSize;
    header.biSize = sizeof header;
    header.biWidth = Width_;
    header.biHeight = Height_; // bottom-up
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = imageSize;

    std::string image(imageSize, '\0');
    for (int y = 0; y < Height_; ++y) {
        // Positive biHeight means bottom-up rows, so row 0 of the shot is written last in the
        // file.
        char* row = image.data() + static_cast<std::size_t>(Height_ - 1 - y) * rowSize;
        for (int x = 0; x < Width_; ++x) {
            const std::uint32_t pixel = Pixels_[static_cast<std::size_t>(y) * Width_ + x];
            // Each pixel is written as the bytes B, G, R, the order BMP uses.
            row[x * 3 + 0] = static_cast<char>(pixel & 0xFF);
            row[x * 3 + 1] = static_cast<char>((pixel >> 8) & 0xFF);
            row[x * 3 + 2] = static_cast<char>((pixel >> 16) & 0xFF);
        }
    }
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    bytes += image;
    // CREATE_ALWAYS replaces an existing file.
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool ok = out != INVALID_HANDLE_VALUE &&
                    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (!ok) throw DriverError("cannot write " + path);
}

// ---- files and folders ----

std::string WindowsPath(const std::string& hostPath) {
    // Only a path starting with '/' is taken as a host path; anything else is returned unchanged.
    if (hostPath.empty() || hostPath[0] != '/') return hostPath; // already a Windows path
    using DosName = WCHAR*(CDECL*)(const char*);
    if (auto convert = WineExport<DosName>("wine_get_dos_file_name")) {
        // The returned name is freed with HeapFree on the process heap once it has been copied.
        if (WCHAR* name = convert(hostPath.c_str())) {
            std::string result = FromWide(name);
            HeapFree(GetProcessHeap(), 0, name);
            return result;
        }
    }
    // Used without Wine's export: "/home/a b/s" becomes "Z:\home\a b\s".
    std::string result = "Z:" + hostPath;
    std::replace(result.begin(), result.end(), '/', '\\');
    return result;
}

// Throws when the export is absent or the path cannot be mapped; there is no fallback.
std::string HostPath(const std::string& windowsPath) {
    using UnixName = char*(CDECL*)(const WCHAR*);
    if (auto convert = WineExport<UnixName>("wine_get_unix_file_name")) {
        if (char* name = convert(ToWide(windowsPath).c_str())) {
            std::string result = name;
            HeapFree(GetProcessHeap(), 0, name);
            return result;
        }
    }
    throw DriverError("no host path for " + windowsPath);
}

// An existing trailing slash or backslash is kept: ("C:\t", "a") and ("C:\t\", "a") both give
// "C:\t\a"; an empty folder returns the name alone.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return (last == '\\' || last == '/') ? folder + name : folder + "\\" + name;
}

// The driver's process id plus a counter that grows across calls make names such as
// herd-stage-1234-1; a name that already exists is skipped and the next number tried.
std::string MakeTempFolder(const std::string& hint) {
    static unsigned counter = 0;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    for (;;) {
        const std::string folder = JoinPath(temp, "herd-" + hint + "-" + std::to_string(GetCurrentProcessId()) +
                                                      "-" + std::to_string(++counter));
        if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) throw DriverError("cannot create folder " + folder);
    }
}

void CopyFolder(const std::string& sourceFolder, const std::string& targetFolder) {
    // The result is ignored so that an existing target folder is accepted; the check below catches
    // a real failure.
    CreateDirectoryA(targetFolder.c_str(), nullptr);
    if (!FolderExists(targetFolder)) throw DriverError("cannot create folder " + targetFolder);
    // Recurses into subfolders; files that already exist in the target are overwritten.
    ForEachEntry(sourceFolder, [&](const std::string& name, bool isFolder) {
        const std::string from = JoinPath(sourceFolder, name);
        const std::string to = JoinPath(targetFolder, name);
        if (isFolder) {
            CopyFolder(from, to);
        } else if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) {
            throw DriverError("cannot copy " + from + " to " + to);
        }
    });
}

std::string StageFolder(const std::string& sourceFolder) {
    if (!FolderExists(sourceFolder)) throw DriverError("no folder " + sourceFolder + " to stage");
    const std::string stage = MakeTempFolder("stage");
    CopyFolder(sourceFolder, stage);
    return stage;
}

void CopyFileTo(const std::string& sourceFile, const std::string& targetFolder) {
    const auto cut = sourceFile.find_last_of("\\/");
    // The file keeps its name, taken after the last slash or backslash.
    const std::string target = JoinPath(targetFolder, cut == std::string::npos ? sourceFile : sourceFile.substr(cut + 1));
    if (!CopyFileA(sourceFile.c_str(), target.c_str(), FALSE)) {
        throw DriverError("cannot copy " + sourceFile + " to " + target);
    }
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadFileBytes(const std::string& path) {
    // Shared reading and writing let the driver read a file that the program under test still
    // holds open.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw DriverError("cannot read " + path);
    // The size is read once; a single ReadFile must return exactly that many bytes, otherwise it
    // throws.
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok || read != bytes.size()) throw DriverError("cannot read " + path);
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw DriverError("cannot write " + path);
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != bytes.size()) throw DriverError("cannot write " + path);
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    ForEachEntry(folder, [&](const std::string& name, bool) { names.push_back(name); });
    // std::sort compares bytes, so "B" sorts before "a".
    std::sort(names.begin(), names.end());
    return names;
}

std::string WindowsFolder() {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return folder;
}

std::string ProgramsFolder() {
    const auto folder = RegistryString(HKEY_CURRENT_USER, kShellFolders, "Programs");
    // A missing value and an empty one are treated alike.
    if (!folder || folder->empty()) throw DriverError("the prefix names no Programs folder");
    return *folder;
}

// ---- registry ----

std::optional<std::string> RegistryString(HKEY root, const std::string& subKey, const std::string& valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    std::optional<std::string> result;
    // Only REG_SZ and REG_EXPAND_SZ count, and an expandable value is returned unexpanded; other
    // types give nullopt.
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // The first query gives the size in bytes; one spare NUL ends the string even if the value
        // was stored without a terminator.
        std::string value(size + 1, '\0');
        if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) ==
            ERROR_SUCCESS) {
            // The result is cut at the first NUL, which drops the stored terminator.
            value.resize(std::char_traits<char>::length(value.c_str()));
            result = value;
        }
    }
    RegCloseKey(key);
    return result;
}

bool RegistryKeyExists(HKEY root, const std::string& subKey) {
    HKEY key = nullptr;
    // Opening with KEY_READ means a key that exists but cannot be read is reported as missing.
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

} // namespace e2e
