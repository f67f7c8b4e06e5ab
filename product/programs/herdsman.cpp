// TapeHerdsman's main program, as the sample product ships it: one window that names the product, the
// folder it was installed to and the folder it was started in. A vendor starts from it, so it stays plain
// Win32: texts in fixed buffers rather than the C++ library's strings, which would bring their exceptions and
// the unwinder onto the disk with them, several times the weight of the program itself.
#include <windows.h>

#include <cstring>

namespace {

constexpr char kProductName[] = "TapeHerdsman";
constexpr char kWindowClass[] = "TapeHerdsmanMain";

// Control ids, so that a test can read what the window shows.
enum : int { kNameText = 101, kFolderText = 102, kWorkingText = 103 };

// One line of the window: a label with room for a path after it.
class Line {
public:
    explicit Line(const char* label) : Length_(std::strlen(label)) { std::memcpy(Text_, label, Length_ + 1); }
    char* End() { return Text_ + Length_; }
    static constexpr DWORD kRoom = MAX_PATH;
    const char* Text() const { return Text_; }

private:
    static constexpr std::size_t kLabelRoom = 32;
    char Text_[kLabelRoom + kRoom + 1] = {};
    std::size_t Length_;
};

// Cuts a path after its last "\" or ":", walking by characters of the code page: the second byte of a
// double-byte character may be a "\" byte.
void CutToFolder(char* path) {
    char* end = path;
    for (char* at = path; *at != '\0'; at = CharNextA(at)) {
        if (*at == '\\' || *at == ':') end = at + 1;
    }
    *end = '\0';
}

void AddLine(HWND window, int id, const char* text, int top, HFONT font) {
    HWND line = CreateWindowExA(0, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 16, top, 560, 24,
                                window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                                nullptr);
    SendMessageA(line, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        auto* font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        AddLine(window, kNameText, kProductName, 16, font);

        Line installed("Installed in: ");
        if (GetModuleFileNameA(nullptr, installed.End(), Line::kRoom) > 0) CutToFolder(installed.End());
        AddLine(window, kFolderText, installed.Text(), 48, font);

        // A folder too long for the room is left out rather than shown cut short.
        Line started("Started in: ");
        if (GetCurrentDirectoryA(Line::kRoom, started.End()) >= Line::kRoom) *started.End() = '\0';
        AddLine(window, kWorkingText, started.Text(), 72, font);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, "MAINICON");
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassA(&windowClass)) return 1;

    HWND window = CreateWindowExA(0, kWindowClass, kProductName, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  600, 160, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, showCommand);
    UpdateWindow(window);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
