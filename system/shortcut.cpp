#include "runtime/path.h"
#include "runtime/reg_ini_file.h"
#include "setup/install_state.h"
#include "setup/setup_config.h"
#include "setup/steps.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

namespace {

// Releases a COM interface when the operation leaves.
template <class Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (Ptr) Ptr->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    Interface* operator->() const noexcept { return Ptr; }
    void** Out() noexcept { return reinterpret_cast<void**>(&Ptr); }
    Interface* Ptr = nullptr;
};

// The Start-menu folder that the user's shell names; empty when the registry names none.
std::string StartMenuFolder() {
    TRegIniFile registry("Software\\microsoft\\windows\\currentversion\\explorer");
    return registry.ReadString("Shell Folders", InstallState.StartupFolderFlag == 0 ? "programs" : "startup", "");
}

} // namespace

void CreateStartMenuShortcut() {
    const std::string folder = StartMenuFolder();

    // The results of the COM calls are not examined: the shortcut is a convenience, and a run that cannot
    // make it goes on without a word.
    CoInitialize(nullptr);
    ComRef<IShellLinkA> link;
    CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.Out());
    if (!link.Ptr) return;
    link->SetPath(PathJoin(InstallState.DestinationDir, SetupConfig.MainProgramFile).c_str());
    link->SetWorkingDirectory(InstallState.DestinationDir.c_str());
    link->SetShowCmd(SW_SHOWNORMAL);

    ComRef<IPersistFile> file;
    link->QueryInterface(IID_IPersistFile, file.Out());
    if (!file.Ptr) return;

    SetupConfig.GroupName += ".LNK";
    const std::string path = PathJoin(folder, SetupConfig.GroupName);
    // Room for 254 units and the terminating zero; a longer path converts to nothing.
    wchar_t widePath[255];
    const int units =
        MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), widePath, 254);
    widePath[units > 0 ? units : 0] = L'\0';
    // Saving under an empty name cannot make the shortcut; do not leave it to the shell what that means.
    if (widePath[0] == L'\0') return;
    file->Save(widePath, FALSE);
}
