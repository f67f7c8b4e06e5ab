#include "system/launch.h"

#include "runtime/path.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <exdisp.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shldisp.h>
#include <shlobj.h>

#include <string>

LaunchWatch LaunchWatcher = nullptr;

namespace {

// The program as the commit left it: opened without following a reparse point and compared with the file the
// commit put in place, one name only. Held without write or delete sharing until the program has started, so
// that what starts is what was checked, whoever may write the folder. Invalid when it is another file.
HANDLE OpenCommittedProgram(const std::string& path, FileFacts* facts) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    if (FsFacts(file, facts) && IsPlainFile(*facts) && facts->Identity == InstallState.MainProgramIdentity &&
        !(facts->Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return file;
    }
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (Pointer_) Pointer_->Release();
    }
    T* operator->() const { return Pointer_; }
    explicit operator bool() const { return Pointer_ != nullptr; }
    T** Out() { return &Pointer_; }
    void** Void() { return reinterpret_cast<void**>(&Pointer_); }

private:
    T* Pointer_ = nullptr;
};

// A VARIANT that owns its text.
struct TextVariant {
    VARIANT Value;
    // Null when the text does not fit: every path here is shorter than MAX_PATH.
    explicit TextVariant(const char* text) {
        VariantInit(&Value);
        WCHAR wide[MAX_PATH * 2];
        Value.vt = VT_BSTR;
        Value.bstrVal = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, MAX_PATH * 2) > 0 ? SysAllocString(wide)
                                                                                          : nullptr;
    }
    TextVariant(const TextVariant&) = delete;
    TextVariant& operator=(const TextVariant&) = delete;
    ~TextVariant() { VariantClear(&Value); }
};

// Asks the desktop's shell (the Explorer process of the user logged on to the desktop) to start the program: it
// then runs with that user's rights, not with this elevated program's. The route: the desktop window among the
// shell's windows, its browser, the active view, that view's automation object, and its Application's
// ShellExecute. False when any step is missing (no shell running, another shell), and nothing was started.
bool StartThroughTheShell(const std::string& program, const std::string& folder) {
    ComRef<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.Void())))
        return false;
    VARIANT desktop, none;
    VariantInit(&desktop);
    VariantInit(&none);
    desktop.vt = VT_I4;
    desktop.lVal = CSIDL_DESKTOP;
    long window = 0;
    ComRef<IDispatch> found;
    if (windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, found.Out()) != S_OK ||
        !found)
        return false;
    ComRef<IServiceProvider> services;
    ComRef<IShellBrowser> browser;
    ComRef<IShellView> view;
    ComRef<IDispatch> background;
    ComRef<IShellFolderViewDual> folderView;
    ComRef<IDispatch> application;
    ComRef<IShellDispatch2> shell;
    if (FAILED(found->QueryInterface(IID_IServiceProvider, services.Void())) ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Void())) ||
        FAILED(browser->QueryActiveShellView(view.Out())) || !view ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Void())) || !background ||
        FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.Void())) ||
        FAILED(folderView->get_Application(application.Out())) || !application ||
        FAILED(application->QueryInterface(IID_IShellDispatch2, shell.Void())))
        return false;
    const TextVariant file(program.c_str()), arguments(""), directory(folder.c_str()), verb("");
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = SW_SHOW;
    return file.Value.bstrVal != nullptr && directory.Value.bstrVal != nullptr &&
           SUCCEEDED(shell->ShellExecute(file.Value.bstrVal, arguments.Value, directory.Value, verb.Value, show));
}

} // namespace

void LaunchInstalledProgram() {
    // A launch that fails or is refused leaves the installation as it is; the setup program ends either way.
    const std::string program = PathJoin(InstallState.DestinationDir, SetupConfig.MainProgramFile);
    FileFacts facts;
    const HANDLE held = OpenCommittedProgram(program, &facts);
    LaunchRoute route = LaunchRoute::Refused;
    if (held != INVALID_HANDLE_VALUE) {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (StartThroughTheShell(program, InstallState.DestinationDir)) {
            route = LaunchRoute::Shell;
        } else {
            // As the administrator, then: the product is still the file that was checked.
            ShellExecuteA(InstallState.BackdropWindow, nullptr, program.c_str(), nullptr,
                          InstallState.DestinationDir.c_str(), SW_SHOW);
            route = LaunchRoute::Direct;
        }
        if (SUCCEEDED(com)) CoUninitialize();
    }
    if (LaunchWatcher != nullptr) LaunchWatcher(route, facts);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
}
