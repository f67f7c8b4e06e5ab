// A watch on a test program's own file layer, for the kill sweeps: it lists every file operation in the file that
// HERD_FILE_OPERATIONS names (a line each: its number, its kind and the path it names), and ends the process with
// TerminateProcess right before the operation that HERD_KILL_AT numbers, or before the Nth operation of a kind on a
// path with a given ending that HERD_KILL_ON names ("delete README.TXT.~new 2"), as a power cut, a crash or Task
// Manager would: nothing of the program runs after it. HERD_PLANT_ON ("open README.TXT.~new 2 C:\\victim.txt")
// instead replaces the file under that name by a second name of another file right before that operation, as a
// user who may write the folder would between the program's steps. Linked into the small product's setup program
// and uninstaller, never into a shipped one.
#include "runtime/file_system.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

long KillAt = 0;
char KillKind[16] = {};
char KillSuffix[MAX_PATH] = {};
long KillNth = 0;
long Count = 0;
// The planting: the same three parts as HERD_KILL_ON, then the file the planted name is to stand for.
char PlantKind[16] = {};
char PlantSuffix[MAX_PATH] = {};
long PlantNth = 0;
char PlantVictim[MAX_PATH] = {};
char Mark[MAX_PATH] = {}; // HERD_KILL_MARK: a file made right before the end, for a test that cannot wait on us

[[noreturn]] void Die() {
    if (Mark[0] != '\0') CloseHandle(CreateFileA(Mark, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    TerminateProcess(GetCurrentProcess(), 9);
    ExitProcess(9);
}
HANDLE Log = INVALID_HANDLE_VALUE;

constexpr const char* kOperationNames[] = {"open",  "read",  "write",      "seek", "set-end", "flush",
                                           "close", "query", "attributes", "move", "delete", "link"};

bool EndsWith(const char* text, const char* suffix) {
    const std::size_t length = std::strlen(text), tail = std::strlen(suffix);
    return length >= tail && lstrcmpiA(text + length - tail, suffix) == 0;
}

DWORD WatchOperation(FileOp op, const char* path) {
    ++Count;
    const char* kind = kOperationNames[static_cast<int>(op)];
    if (Log != INVALID_HANDLE_VALUE) {
        char line[MAX_PATH + 64];
        const int length = wsprintfA(line, "%ld %s %s\r\n", Count, kind, path != nullptr ? path : "");
        DWORD written = 0;
        WriteFile(Log, line, static_cast<DWORD>(length), &written, nullptr);
    }
    if (Count == KillAt) Die();
    if (PlantNth > 0 && std::strcmp(kind, PlantKind) == 0 && path != nullptr && EndsWith(path, PlantSuffix) &&
        --PlantNth == 0) {
        DeleteFileA(path);
        CreateHardLinkA(path, PlantVictim, nullptr);
    }
    if (KillNth > 0 && std::strcmp(kind, KillKind) == 0 && path != nullptr && EndsWith(path, KillSuffix) &&
        --KillNth == 0)
        Die();
    return 0;
}

struct Watch {
    Watch() {
        char value[MAX_PATH + 32] = {};
        if (GetEnvironmentVariableA("HERD_KILL_AT", value, sizeof value) > 0) KillAt = std::atol(value);
        if (GetEnvironmentVariableA("HERD_KILL_ON", value, sizeof value) > 0) {
            // "<kind> <path ending> <n>"
            char* suffix = std::strchr(value, ' ');
            char* nth = suffix != nullptr ? std::strrchr(suffix + 1, ' ') : nullptr;
            if (nth != nullptr) {
                *suffix++ = '\0';
                *nth++ = '\0';
                lstrcpynA(KillKind, value, sizeof KillKind);
                lstrcpynA(KillSuffix, suffix, sizeof KillSuffix);
                KillNth = std::atol(nth);
            }
        }
        if (GetEnvironmentVariableA("HERD_PLANT_ON", value, sizeof value) > 0) {
            // "<kind> <path ending> <n> <victim>": the victim's path is all that follows the third space.
            char* suffix = std::strchr(value, ' ');
            char* nth = suffix != nullptr ? std::strchr(suffix + 1, ' ') : nullptr;
            char* victim = nth != nullptr ? std::strchr(nth + 1, ' ') : nullptr;
            if (victim != nullptr) {
                *suffix++ = '\0';
                *nth++ = '\0';
                *victim++ = '\0';
                lstrcpynA(PlantKind, value, sizeof PlantKind);
                lstrcpynA(PlantSuffix, suffix, sizeof PlantSuffix);
                PlantNth = std::atol(nth);
                lstrcpynA(PlantVictim, victim, sizeof PlantVictim);
            }
        }
        GetEnvironmentVariableA("HERD_KILL_MARK", Mark, sizeof Mark);
        if (GetEnvironmentVariableA("HERD_FILE_OPERATIONS", value, sizeof value) > 0)
            Log = CreateFileA(value, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                              nullptr);
        FileFault = WatchOperation;
    }
};

const Watch kWatch;

} // namespace
