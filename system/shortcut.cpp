#include "runtime/file_system.h"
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

    // The shortcut is serialised in memory and written into a file made new: saving it by name would open whatever
    // stands under that name in a folder that the user's own programs may write, a link to a system file included.
    ComRef<IPersistStream> persist;
    link->QueryInterface(IID_IPersistStream, persist.Out());
    ComRef<IStream> stream;
    if (!persist.Ptr || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream.Ptr)) || FAILED(persist->Save(stream.Ptr, TRUE)))
        return;

    SetupConfig.GroupName += ".LNK";
    const std::string path = PathJoin(folder, SetupConfig.GroupName);
    // Saving under an empty name cannot make the shortcut; do not leave it to the system what that means.
    if (path.empty() || path.size() > 254) return;
    HGLOBAL memory = nullptr;
    if (FAILED(GetHGlobalFromStream(stream.Ptr, &memory))) return;
    ULARGE_INTEGER size{};
    const LARGE_INTEGER start{};
    if (FAILED(stream->Seek(start, STREAM_SEEK_CUR, &size)) || size.HighPart != 0) return;
    const HANDLE file = FsCreateNew(path.c_str(), GENERIC_WRITE, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const void* bytes = GlobalLock(memory);
    DWORD written = 0;
    const bool whole = bytes != nullptr && FsWrite(file, bytes, size.LowPart, &written) && written == size.LowPart;
    GlobalUnlock(memory);
    FsClose(file);
    // Half a shortcut starts nothing: better none.
    if (!whole) FsDelete(path.c_str());
}
