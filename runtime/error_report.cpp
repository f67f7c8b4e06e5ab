/*
 * Turns a fatal error into the report text, runs the cleanup hook at most once, shows the stop box
 * and ends the process. Both report functions go through Show, which never returns.
 */
#include "runtime/error_report.h"

#include "runtime/exception.h"

#include <string>

std::string (*FatalErrorCleanup)() noexcept = nullptr;

namespace {

std::string ModuleName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name = path;
    // Keeps only what follows the last backslash, slash or colon, so "C:\dir\setup.exe" gives
    // "setup.exe".
    const auto cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

[[noreturn]] void Show(std::string text) {
    if (std::string (*cleanup)() noexcept = FatalErrorCleanup) {
        // Cleared before the call, so a later pass through Show cannot run the cleanup a second
        // time.
        FatalErrorCleanup = nullptr;
        const std::string left = cleanup();
        if (!left.empty()) text += "\n\n" + left;
    }
    MessageBoxA(nullptr, text.c_str(), "Application Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    ExitProcess(1);
}

} // namespace

void ReportFatalError(const std::exception& error) {
    // An Exception supplies its own class name and raising address. Any other error is reported
    // with this function's return address.
    if (const auto* known = dynamic_cast<const Exception*>(&error)) {
        Show(FormatErrorReport(known->ClassName(), ModuleName(), known->Address(), known->Message()));
    }
    // A failed allocation inside the standard library arrives as std::bad_alloc.
    const char* className = dynamic_cast<const std::bad_alloc*>(&error) ? "EOutOfMemory" : "Exception";
    const std::string message = dynamic_cast<const std::bad_alloc*>(&error) ? "Out of memory" : error.what();
    Show(FormatErrorReport(className, ModuleName(), __builtin_return_address(0), message));
}

void ReportUnknownFatalError() {
    Show(FormatErrorReport("Exception", ModuleName(), __builtin_return_address(0), "Unknown error"));
}
