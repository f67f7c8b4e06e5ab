/*
 * Starts an external program with its input on the null device and both its output streams on one
 * pipe. It reads that pipe until the child closes it, then waits for the exit code. The Windows
 * build joins the arguments into one command line quoted for the C run-time parser; the POSIX
 * build passes them as an argv array to posix_spawnp. In both, the parent closes its copy of the
 * write end right after starting the child, which is what lets the read loop reach end of file.
 */
#include "packer/tool_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// posix_spawnp takes the environment explicitly; passing environ lets the tool inherit herdpack's
// variables.
extern char** environ;
#endif

#ifdef _WIN32

namespace {

// The quoting that the C run-time's argument parser undoes: backslashes are literal except before a quote.
std::string Quoted(const std::string& argument) {
    // A non-empty argument without spaces, tabs or quotes goes through bare; an empty one becomes
    // "" so it still counts as an argument.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            // Backslashes are only counted until the next character shows whether they precede a
            // quote.
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n+1 followed by the quote, so a\"b is written as
        // a\\\"b; before anything else they stay as they were.
        text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, '\\');
    return text + "\"";
}

std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text ? text : "error " + std::to_string(code);
    LocalFree(text);
    // Trims the trailing line break and full stop so the text can sit inside a longer sentence.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

} // namespace

bool RunTool(const std::vector<std::string>& arguments, ToolRun* run, std::string* error) {
    std::string command;
    for (const std::string& argument : arguments) {
        if (!command.empty()) command += ' ';
        command += Quoted(argument);
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        *error = "cannot run " + arguments[0] + ": " + SystemMessage(GetLastError());
        return false;
    }
    // Only the write end goes to the child; the read end stays with herdpack.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                             nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // Inheriting handles passes the pipe's write end and NUL to the child; CREATE_NO_WINDOW keeps
    // a console tool from opening a window. CreateProcessA may modify the command buffer, hence
    // command.data().
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    // Saved before the CloseHandle calls can replace the last error.
    const DWORD startError = GetLastError();
    // Without closing the parent's write end, ReadFile would never see the pipe end after the
    // child exits.
    CloseHandle(writeEnd);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
        CloseHandle(readEnd);
        *error = "cannot run " + arguments[0] + ": " + SystemMessage(startError);
        return false;
    }
    ToolRun result;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) result.Output.append(buffer, got);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.Exit = static_cast<int>(code);
    *run = std::move(result);
    return true;
}

#else

bool RunTool(const std::vector<std::string>& arguments, ToolRun* run, std::string* error) {
    int pipeEnds[2];
    // O_CLOEXEC keeps both ends out of the child; the dup2 copies on descriptors 1 and 2 do not
    // carry the flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *error = "cannot run " + arguments[0] + ": " + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A tool that prompts reads end of file here instead of waiting for input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH when argv[0] has no slash and reports failure through its return
    // value, not errno.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        *error = "cannot run " + arguments[0] + ": " + std::strerror(spawned);
        return false;
    }
    ToolRun result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) result.Output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR) break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives 137.
    result.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    *run = std::move(result);
    return true;
}

#endif

#ifdef _WIN32
std::filesystem::path OwnProgramPath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        // A length equal to the buffer size means the path was cut, so the buffer doubles and the
        // call repeats: 260, 520, 1040 and so on.
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) return std::filesystem::path(path.substr(0, length));
        path.resize(path.size() * 2);
    }
}
#else
std::filesystem::path OwnProgramPath() {
    std::error_code failed;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", failed);
    // Falls back to the bare name "herdpack", so paths derived from it resolve against the current
    // folder.
    return failed ? std::filesystem::path("herdpack") : path;
}
#endif
