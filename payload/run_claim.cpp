#include "payload/run_claim.h"

#include "payload/extraction_rules.h"
#include "runtime/path.h"

#include <windows.h>

// The claim is a file in the machine's Windows folder, made new and held open without sharing; it goes when its
// handle closes, with the process however it ends. Only administrators (and the system) may create files there,
// so no user can take the name first, as any user could take a named mutex or event in the global namespace and
// stop every installation for good. A private namespace bounded by the Administrators group would do the same,
// but Wine 8 has none, and a way that cannot be tried here is not shipped. The folder is the system's
// (GetSystemWindowsDirectory): on a terminal server each user may have a Windows folder of their own.
//
// The file is opened directly, not through the file layer: it is not the installation's, and the sweeps and kill
// points count only the installation's file operations.
RunClaim ClaimRun(std::string_view mainProgram, unsigned long waitMilliseconds) {
    RunClaim claim;
    char windows[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        claim.Error = length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        return claim;
    }
    claim.Path = PathJoin(windows, "HerdSetup." + ResolvedFileName(mainProgram) + ".run");
    const DWORD start = GetTickCount();
    for (;;) {
        // Deliberately never closed: the system closes it, and deletes the file, when the process ends.
        const HANDLE file = CreateFileA(claim.Path.c_str(), GENERIC_READ | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            claim.Result = ClaimResult::Held;
            return claim;
        }
        DWORD error = GetLastError();
        // Left by a run that the power cut off: nobody holds it, and its name goes (never what it may point to).
        if (error == ERROR_FILE_EXISTS && DeleteFileA(claim.Path.c_str())) continue;
        if (error == ERROR_FILE_EXISTS) error = GetLastError();
        // Held open by a live run; or being deleted as one ends, when even its attributes cannot be read.
        const bool live = error == ERROR_SHARING_VIOLATION ||
                          (error == ERROR_ACCESS_DENIED && GetFileAttributesA(claim.Path.c_str()) ==
                                                                INVALID_FILE_ATTRIBUTES &&
                           GetLastError() == ERROR_ACCESS_DENIED);
        if (!live) {
            claim.Error = error;
            return claim;
        }
        if (GetTickCount() - start >= waitMilliseconds) {
            claim.Result = ClaimResult::Busy;
            return claim;
        }
        Sleep(100);
    }
}
