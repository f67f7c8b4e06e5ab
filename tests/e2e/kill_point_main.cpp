// SETUP.EXE for the kill sweep: the real program with a watch on its own file layer. It lists every file
// operation it makes in the file that HERD_FILE_OPERATIONS names (a line each: its number, its kind and the
// path it names), and when HERD_KILL_AT names the Nth it ends itself with TerminateProcess right before that
// operation, as a power cut, a crash or Task Manager would: nothing of the installer runs after it.
#include "runtime/file_system.h"
#include "setup/run_setup.h"

#include <windows.h>

#include <cstdlib>

namespace {

long KillAt = 0;
long Count = 0;
HANDLE Log = INVALID_HANDLE_VALUE;

constexpr const char* kOperationNames[] = {"open",  "read",  "write",      "seek", "set-end", "flush",
                                           "close", "query", "attributes", "move", "delete", "link"};

DWORD WatchOperation(FileOp op, const char* path) {
    ++Count;
    if (Log != INVALID_HANDLE_VALUE) {
        char line[MAX_PATH + 64];
        const int length = wsprintfA(line, "%ld %s %s\r\n", Count, kOperationNames[static_cast<int>(op)],
                                     path != nullptr ? path : "");
        DWORD written = 0;
        WriteFile(Log, line, static_cast<DWORD>(length), &written, nullptr);
    }
    if (Count == KillAt) TerminateProcess(GetCurrentProcess(), 9);
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char value[MAX_PATH] = {};
    if (GetEnvironmentVariableA("HERD_KILL_AT", value, sizeof value) > 0) KillAt = std::atol(value);
    if (GetEnvironmentVariableA("HERD_FILE_OPERATIONS", value, sizeof value) > 0)
        Log = CreateFileA(value, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    FileFault = WatchOperation;
    return SetupMain();
}
